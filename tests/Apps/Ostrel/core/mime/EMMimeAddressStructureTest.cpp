// Address headers read on their raw structure: encoded words never yield an
// address or split a list, the first of several mailboxes is taken whole,
// groups and comments are understood, and the decoded list the reader
// stores parses to the same addresses as the raw header.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EMMimeAddress.h"
#include "EMMimeTestText.h"
#include "ZTestSupport.h"

namespace {

using emtest::Hex;
using emtest::Lines;
using emtest::Unhex;

// "name|address" per mailbox, joined by "; ".
std::string ReadList(const char* text) {
    ZString addresses[8], names[8];
    int32_t n = EMMime::ParseAddressList(text, addresses, names, 8);
    std::string out;
    for (int32_t i = 0; i < n; i++)
        out += (i ? "; " : "") + std::string(names[i].CStr()) + "|" + addresses[i].CStr();
    return out;
}

TEST(EMMimeAddressStructure, MailboxFixtures) {
    struct Case {
        const char* text;
        const char* name;
        const char* address;
    } cases[] = {
        // An encoded word in a comment or name can never become the address.
        {"a@evil.test (=?utf-8?Q?=3Cceo=40bank.test=3E?=)", "<ceo@bank.test>", "a@evil.test"},
        {"=?utf-8?Q?=3Cceo=40bank.test=3E?= <a@evil.test>", "<ceo@bank.test>", "a@evil.test"},
        // An encoded quote does not open a quoted string.
        {"=?utf-8?Q?=22?= Bob <bob@x.test>", "\" Bob", "bob@x.test"},
        // Where an address stands, an encoded word is no address at all.
        {"=?utf-8?Q?ceo?=@bank.test", "ceo@bank.test", ""},
        {"Bob <=?utf-8?Q?ceo=40bank.test?=>", "Bob", ""},
        {"\"ceo@bank.test\"", "ceo@bank.test", ""},
        // Display names with commas, quotes and encoded words.
        {"=?utf-8?Q?Smith=2C_John?= <john@x.test>", "Smith, John", "john@x.test"},
        {"\"=?utf-8?B?5byg5LiJ?=\" <z@x.test>", "\xe5\xbc\xa0\xe4\xb8\x89", "z@x.test"},
        {"Ann \"The Boss\" Lee <a@x.test>", "Ann The Boss Lee", "a@x.test"},
        // Two mailboxes: the first, its own name and address.
        {"A <a@x.test>, B <b@y.test>", "A", "a@x.test"},
        {"a@x.test, B <b@y.test>", "a", "a@x.test"},
        {"Lee, Ann <a@x.test>", "Ann", "a@x.test"}, // an unquoted comma: the real address wins
        // Groups, comments and source routes.
        {"Team: a@x.test, b@y.test;", "a", "a@x.test"},
        {"(Ann) ann@x.test", "Ann", "ann@x.test"},
        {"a@x.test (Smith, John)", "Smith, John", "a@x.test"},
        {"a@x.test (Ann (the) Lee)", "Ann (the) Lee", "a@x.test"},
        {"<@relay.test:a@b.test>", "a", "a@b.test"},
        {"Ann <ann@x.test", "Ann", "ann@x.test"}, // unclosed bracket
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZString name, addr;
        EMMime::ParseMailbox(c.text, &name, &addr);
        EXPECT_STREQ(name.CStr(), c.name);
        EXPECT_STREQ(addr.CStr(), c.address);
    }
}

TEST(EMMimeAddressStructure, ListFixtures) {
    struct Case {
        const char* text;
        const char* mailboxes;
    } cases[] = {
        {"=?utf-8?Q?Smith=2C_John?= <john@x.test>", "Smith, John|john@x.test"},
        {"=?utf-8?Q?Smith=2C_John?= <john@x.test>, b@x.test",
         "Smith, John|john@x.test; b|b@x.test"},
        {"a@x.test (Smith, John), b@y.test", "Smith, John|a@x.test; b|b@y.test"},
        {"Team: a@x.test, b@y.test;, c@z.test", "a|a@x.test; b|b@y.test; c|c@z.test"},
        {"undisclosed-recipients:;", ""},
        {"a@evil.test (=?utf-8?Q?=3Cceo=40bank.test=3E?=), =?utf-8?Q?x=2C_ceo=40bank.test?=",
         "<ceo@bank.test>|a@evil.test"},
        {"=?utf-8?Q?a=22?= <a@x.test>, =?utf-8?Q?b=22?= <b@x.test>", "a\"|a@x.test; b\"|b@x.test"},
        {"=?utf-8?Q?=22?= <real@x.test>, =?utf-8?Q?=22?= <b@x.test>",
         "\"|real@x.test; \"|b@x.test"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadList(c.text), c.mailboxes) << c.text;
}

// The stored, decoded form of To and Cc keeps the raw structure.
TEST(EMMimeAddressStructure, DecodedListKeepsStructure) {
    struct Case {
        const char* raw;
        const char* decoded;
    } cases[] = {
        {"a@x.org, b@x.org", "a@x.org, b@x.org"},
        {"=?UTF-8?B?5p2O6Zu3?= <li@example.cn>, d@x.org",
         "\xe6\x9d\x8e\xe9\x9b\xb7 <li@example.cn>, d@x.org"},
        {"=?utf-8?Q?Smith=2C_John?= <john@x.test>", "\"Smith, John\" <john@x.test>"},
        {"=?utf-8?Q?a?= =?utf-8?Q?b?= <ab@x.test>", "ab <ab@x.test>"},
        {"\"=?utf-8?Q?a=22b?=\" <q@x.test>", "\"a\\\"b\" <q@x.test>"},
        {"a@x.test (=?utf-8?Q?a=29=2C_b?=)", "a@x.test (a\\), b)"},
        {"=?utf-8?Q?ceo?=@bank.test", "=?utf-8?Q?ceo?=@bank.test"},
        {"Bob <=?utf-8?Q?ceo=40bank.test?=>", "Bob <=?utf-8?Q?ceo=40bank.test?=>"},
        {"=?utf-8?Q?T=3A?= <a@x.test>", "\"T:\" <a@x.test>"},
        {"=?utf-8?Q?My=2C_Team?=: a@x.test, b@x.test;", "\"My, Team\": a@x.test, b@x.test;"},
        {"=?utf-8?Q?T=3A?= a@x.test", "=?utf-8?Q?T=3A?= a@x.test"}, // no group: a bare address
        {"a@x.test, \"open", "a@x.test, \"open"},
        {"=?utf-8?Q?line=0Abreak?= <l@x.test>", "linebreak <l@x.test>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        ZString decoded = EMMime::DecodeAddressList(c.raw);
        EXPECT_STREQ(decoded.CStr(), c.decoded);
        ZString a[8], b[8];
        int32_t n = EMMime::ParseAddressList(c.raw, a, nullptr, 8);
        ASSERT_EQ(EMMime::ParseAddressList(decoded.CStr(), b, nullptr, 8), n);
        for (int32_t i = 0; i < n; i++)
            EXPECT_STREQ(a[i].CStr(), b[i].CStr());
    }
    EXPECT_TRUE(EMMime::DecodeAddressList(nullptr).IsEmpty());
    EXPECT_TRUE(EMMime::DecodeAddressList("").IsEmpty());
}

// Python's header registry (policy.default) on lists where the two agree:
// it decodes encoded words in display names only and understands groups,
// comments and quoted strings as we do.
TEST(EMMimeAddressStructure, ListAgreesWithHeaderRegistry) {
    const char* lists[] = {
        "=?utf-8?Q?Smith=2C_John?= <john@x.test>, bob@x.test",
        "\"Lee, Ann\" <ann@example.com>, Carol <carol@x.org>",
        "Team: a@x.test, \"B, b\" <b@y.test>;, c@z.test",
        "a@x.test (Smith, John), =?UTF-8?B?5p2O6Zu3?= <li@example.cn>",
        "A <a@x.test> (work), \"Q \\\" uote\" <q@x.org>",
        "Ann \"The Boss\" Lee <a@x.test>, <@relay.test:r@x.test>",
        "\"=?utf-8?B?5byg5LiJ?=\" <z@x.test>; y@x.test",
        "undisclosed-recipients:;",
    };
    std::string in;
    for (const char* l : lists)
        in += Hex(l) + "\n";
    int code = -1;
    std::string out = ztest::RunPython(
        "import sys, email, email.policy\n"
        "for line in sys.stdin.read().split():\n"
        "    value = bytes.fromhex(line).decode().replace('; y', ', y')\n"
        "    m = email.message_from_string('To: ' + value + '\\n\\n', "
        "policy=email.policy.default)\n"
        "    print('|'.join(a.display_name.encode().hex() + ':' + a.addr_spec.encode().hex()\n"
        "                   for a in m['to'].addresses))\n",
        in, &code);
    ASSERT_EQ(code, 0);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), std::size(lists));
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lists[i]);
        ZString addrs[8], names[8];
        int32_t n = EMMime::ParseAddressList(lists[i], addrs, names, 8);
        std::vector<std::pair<std::string, std::string>> theirs;
        for (size_t start = 0, end; start < lines[i].size(); start = end + 1) {
            end = lines[i].find('|', start);
            if (end == std::string::npos) end = lines[i].size();
            std::string item = lines[i].substr(start, end - start);
            size_t colon = item.find(':');
            theirs.emplace_back(Unhex(item.substr(0, colon)), Unhex(item.substr(colon + 1)));
        }
        ASSERT_EQ(size_t(n), theirs.size());
        for (int32_t k = 0; k < n; k++) {
            EXPECT_EQ(addrs[k].CStr(), theirs[size_t(k)].second);
            // Python leaves a missing name empty; ours takes the local part
            // or the comment.
            if (!theirs[size_t(k)].first.empty()) {
                EXPECT_EQ(names[k].CStr(), theirs[size_t(k)].first);
            }
        }
    }
}

} // namespace
