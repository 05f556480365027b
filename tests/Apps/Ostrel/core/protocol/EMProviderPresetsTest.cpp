/*
 * Checks the mail provider presets from three sides: the whole JSON list as Python parses it, the
 * escaping and name lookup for a single preset, and the preset picked for an address. The last
 * test walks the provider and alias tables themselves and feeds their domains back through
 * AutoDetectProvider, so table and lookup are held to each other. Ids, their order and the alias
 * counts are written out as expected values, so a change to the tables needs a matching change
 * here.
 */
#include "EMProviderPresets.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

#include "EMProviderTable.h"
#include "ZTestSupport.h"
#include "ZTestText.h"

namespace {

using ztest::Str;

// python's json reads the list: 33 objects in table order with every key.
TEST(EMProviderPresetsTest, PythonReadsTheJson) {
    ZString json;
    EMProtocol::ProvidersJson(json);
    // A Python dict keeps the order of the document, so comparing list(p.keys()) with the list
    // checks the order of the keys as well as their presence. Four presets are printed in full; of
    // the rest the test sees just the id and the keys.
    std::string script = R"(
import json, sys
presets = json.loads(sys.stdin.read())
keys = ['id', 'name', 'domainSuffix', 'recvProto', 'recvProtoName', 'recvHost', 'recvPort',
        'recvSecurity', 'recvSecurityName', 'smtpHost', 'smtpPort', 'smtpSecurity',
        'smtpSecurityName', 'saslMech', 'saslMechName', 'notes']
assert all(list(p.keys()) == keys for p in presets)
print(len(presets))
print(','.join(p['id'] for p in presets))
for p in presets:
    if p['id'] in ('qq', 'outlook', 'icloud', 'custom'):
        print(p['name'], p['domainSuffix'], p['recvProtoName'], p['recvHost'], p['recvPort'],
              p['recvSecurityName'], p['smtpHost'], p['smtpPort'], p['smtpSecurityName'],
              p['saslMechName'])
)";
    // Starts at -1 so that a run which leaves it unset can't pass for exit status 0.
    int code = -1;
    std::string out = ztest::RunPython(script, Str(json), &code);
    EXPECT_EQ(code, 0) << out;
    // The double spaces in the last line are meant: the custom preset has an empty domain and
    // empty hosts, and print still puts a space on both sides of an empty value.
    EXPECT_EQ(out, "33\n"
                   "qq,exmail,163,126,yeah,188,qiye163,aliyun,qiyealiyun,sina,vipsina,sohu,139,"
                   "189,wo,tom,21cn,feishu,263,coremail,gmail,outlook,icloud,yahoo,aol,zoho,"
                   "zohocn,gmx,mailcom,yandex,mailru,fastmail,custom\n"
                   "腾讯 QQ 邮箱 qq.com IMAP4rev1 imap.qq.com 993 SSL/TLS smtp.qq.com 465 "
                   "SSL/TLS PLAIN\n"
                   "Microsoft Outlook / Hotmail outlook.com IMAP4rev1 outlook.office365.com 993 "
                   "SSL/TLS smtp-mail.outlook.com 587 STARTTLS PLAIN\n"
                   "Apple iCloud Mail icloud.com IMAP4rev1 imap.mail.me.com 993 SSL/TLS "
                   "smtp.mail.me.com 587 STARTTLS PLAIN\n"
                   "自定义企业邮  IMAP4rev1  993 SSL/TLS  465 SSL/TLS SCRAM-SHA-256\n");
}

// Quotes, backslashes and control bytes in any text are escaped; the codes
// name their protocol, security and mechanism.
TEST(EMProviderPresetsTest, PresetJsonEscapesAndNames) {
    // The first four numbers are raw codes, and names holds what they must turn into. Codes
    // outside the known range fall back instead of failing: protocol 5 gives IMAP4rev1, security 7
    // or -1 gives PLAIN, mechanism 9 gives PLAIN.
    struct Row {
        int32_t proto, recvSecurity, smtpSecurity, mech;
        const char* names;
    } rows[] = {
        {0, 0, 1, 0, "IMAP4rev1 SSL/TLS STARTTLS PLAIN"},
        {1, 2, 7, 1, "POP3 PLAIN PLAIN LOGIN"},
        {5, -1, 0, 2, "IMAP4rev1 PLAIN SSL/TLS CRAM-MD5"},
        {0, 0, 0, 3, "IMAP4rev1 SSL/TLS SSL/TLS SCRAM-SHA-256"},
        {0, 0, 0, 4, "IMAP4rev1 SSL/TLS SSL/TLS XOAUTH2"},
        {0, 0, 0, 9, "IMAP4rev1 SSL/TLS SSL/TLS PLAIN"},
    };
    for (const Row& row : rows) {
        EMProviderPreset p;
        p.id = ZString::FromCString("a\"b");
        p.name = ZString::FromCString("back\\slash \"quoted\"");
        p.domainSuffix = ZString::FromCString("d\tom");
        p.recvHost = ZString::FromCString("r\nh");
        // The hex escape stops at h, which is no hex digit, so the text is s, the byte 1 and h. A
        // following letter from a to f would be swallowed into the escape.
        p.smtpHost = ZString::FromCString("s\x01h");
        p.notes = ZString::FromCString("</script>");
        p.recvProto = row.proto;
        p.recvSecurity = row.recvSecurity;
        p.smtpSecurity = row.smtpSecurity;
        p.saslMech = row.mech;
        // Both ends of the 16-bit port range; 65535 would come back as -1 if the writer went
        // through a signed 16-bit value.
        p.recvPort = 65535;
        p.smtpPort = 0;
        ZString json = ZString::FromCString("[");
        // The object is appended to the text already in json, so the opening bracket stays in
        // front and the closing one completes an array of one element, which the script takes with
        // [0].
        EMProtocol::AppendPresetJson(json, p);
        json.AppendCString("]");
        int code = -1;
        std::string out = ztest::RunPython(
            "import json, sys\np = json.loads(sys.stdin.read())[0]\n"
            "print(repr((p['id'], p['name'], p['domainSuffix'], p['recvHost'], p['smtpHost'], "
            "p['notes'], p['recvPort'], p['smtpPort'])))\n"
            "print(p['recvProtoName'], p['recvSecurityName'], p['smtpSecurityName'], "
            "p['saslMechName'])\n",
            Str(json), &code);
        EXPECT_EQ(code, 0) << Str(json);
        // The expected text is Python's repr, escaped once more for C++. One backslash in the name
        // is printed by repr as two, and so takes four in this literal.
        EXPECT_EQ(out, "('a\"b', 'back\\\\slash \"quoted\"', 'd\\tom', 'r\\nh', 's\\x01h', "
                       "'</script>', 65535, 0)\n" +
                           std::string(row.names) + "\n")
            << Str(json);
    }
}

TEST(EMProviderPresetsTest, Detection) {
    struct Row {
        const char* address;
        const char* id;
        const char* domain;
        const char* recvHost;
        const char* smtpHost;
        // The expected settings from here on are those of SMTP; the receiving side is the same for
        // all rows and is checked with constants in the loop.
        uint16_t smtpPort;
        int32_t smtpSecurity;
        int32_t mech;
    } rows[] = {
        {"Alice@QQ.COM", "qq", "qq.com", "imap.qq.com", "smtp.qq.com", 465, 0, 0},
        {"bob@foxmail.com", "qq", "foxmail.com", "imap.qq.com", "smtp.qq.com", 465, 0, 0},
        {"carol@Hotmail.co.uk ", "outlook", "hotmail.co.uk", "outlook.office365.com",
         "smtp-mail.outlook.com", 587, 1, 0},
        {"dave@live.com", "outlook", "live.com", "outlook.office365.com", "smtp-mail.outlook.com",
         587, 1, 0},
        {"erin@me.com", "icloud", "me.com", "imap.mail.me.com", "smtp.mail.me.com", 587, 1, 0},
        {"gmail.com", "gmail", "gmail.com", "imap.gmail.com", "smtp.gmail.com", 465, 0, 0},
        {" \tinbox.ru\r\n", "mailru", "inbox.ru", "imap.mail.ru", "smtp.mail.ru", 465, 0, 0},
        {"x@mail.example-corp.cn", "custom", "mail.example-corp.cn", "imap.mail.example-corp.cn",
         "smtp.mail.example-corp.cn", 465, 0, 3},
        {"a@b@qq.com", "custom", "b@qq.com", "imap.b@qq.com", "smtp.b@qq.com", 465, 0, 3},
        {"user@", "custom", "", "", "", 465, 0, 3},
        {"", "custom", "", "", "", 465, 0, 3},
        {nullptr, "custom", "", "", "", 465, 0, 3},
        {"x@QQ.com.", "custom", "qq.com.", "imap.qq.com.", "smtp.qq.com.", 465, 0, 3},
    };
    for (const Row& row : rows) {
        EMProviderPreset p;
        // A leftover id shows that detection overwrites the caller's preset, also when it ends at
        // custom.
        p.id = ZString::FromCString("stale");
        // Falling back to custom counts as success, even for a null address. The result is false
        // for a null output, checked after the loop.
        ASSERT_TRUE(EMProtocol::AutoDetectProvider(row.address, &p));
        const char* a = row.address ? row.address : "(null)";
        EXPECT_STREQ(p.id.CStr(), row.id) << a;
        EXPECT_STREQ(p.domainSuffix.CStr(), row.domain) << a;
        EXPECT_STREQ(p.recvHost.CStr(), row.recvHost) << a;
        EXPECT_STREQ(p.smtpHost.CStr(), row.smtpHost) << a;
        EXPECT_EQ(p.smtpPort, row.smtpPort) << a;
        EXPECT_EQ(p.smtpSecurity, row.smtpSecurity) << a;
        EXPECT_EQ(p.saslMech, row.mech) << a;
        EXPECT_EQ(p.recvPort, 993) << a;
        EXPECT_EQ(p.recvProto, 0) << a;
        EXPECT_EQ(p.recvSecurity, 0) << a;
    }
    EXPECT_FALSE(EMProtocol::AutoDetectProvider("a@qq.com", nullptr));
}

// The table: 33 rows in 48 slots, each domain once, every alias naming a
// preset, as many aliases per preset as the product lists.
TEST(EMProviderPresetsTest, TableShape) {
    // The domains set is filled by the rows and then by the aliases, so an alias that repeats a
    // row's own domain fails just like one listed twice.
    std::set<std::string> ids, domains;
    for (int i = 0; i < kEMProviderSlots; i++) {
        const EMProviderRow& row = kEMProviderRows[i];
        // Slots after the last preset must have a null id.
        if (i >= kEMProviderCount) {
            EXPECT_EQ(row.id, nullptr) << i;
            continue;
        }
        // Has to be an ASSERT: the next line builds a std::string from the id, which is undefined
        // for a null pointer.
        ASSERT_NE(row.id, nullptr) << i;
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        // An empty suffix is left out of the uniqueness check but still goes through detection
        // below, where it has to lead back to its own row, custom.
        if (*row.domainSuffix) {
            EXPECT_TRUE(domains.insert(row.domainSuffix).second) << row.id;
        }
        EMProviderPreset p;
        EMProtocol::AutoDetectProvider(row.domainSuffix, &p);
        EXPECT_STREQ(p.id.CStr(), row.id);
    }
    std::map<std::string, int> counts;
    for (const EMProviderAlias& alias : kEMProviderAliases) {
        EXPECT_TRUE(ids.count(alias.id)) << alias.domain;
        EXPECT_TRUE(domains.insert(alias.domain).second) << alias.domain;
        counts[alias.id]++;
        EMProviderPreset p;
        EMProtocol::AutoDetectProvider(alias.domain, &p);
        EXPECT_STREQ(p.id.CStr(), alias.id);
        // An alias takes the servers of its preset but keeps its own domain: foxmail.com finds qq,
        // and domainSuffix stays foxmail.com.
        EXPECT_STREQ(p.domainSuffix.CStr(), alias.domain);
    }
    // Presets without an alias must be missing here, as the maps are compared whole. The numbers
    // add up to 47 aliases over 22 of the 33 presets.
    std::map<std::string, int> expected = {
        {"qq", 2},      {"163", 1},     {"126", 1},    {"qiye163", 1},  {"aliyun", 1}, {"sina", 2},
        {"vipsina", 1}, {"sohu", 2},    {"tom", 2},    {"21cn", 1},     {"feishu", 1}, {"263", 1},
        {"gmail", 1},   {"outlook", 7}, {"icloud", 2}, {"yahoo", 7},    {"zoho", 1},   {"gmx", 4},
        {"mailcom", 2}, {"yandex", 3},  {"mailru", 3}, {"fastmail", 1},
    };
    EXPECT_EQ(counts, expected);
    EMProviderPreset custom;
    EMProtocol::AutoDetectProvider("", &custom);
    EXPECT_STREQ(custom.domainSuffix.CStr(), ""); // no demo hosts for user accounts
    EXPECT_STREQ(custom.recvHost.CStr(), "");
    EXPECT_STREQ(custom.smtpHost.CStr(), "");
}

} // namespace
