// Mailboxes against Python's email.utils (parseaddr, getaddresses) where
// the rules agree; our own rules (local part as the missing name, ";" as a
// separator, the capacity) are checked on their own.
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

TEST(EMMimeAddress, FormatCases) {
    struct Case {
        const char* name;
        const char* address;
        const char* out;
    } cases[] = {
        {"Ann Lee", "ann@example.com", "\"Ann Lee\" <ann@example.com>"},
        {"ann@example.com", "ann@example.com", "ann@example.com"},
        {"", "ann@example.com", "ann@example.com"},
        {nullptr, " ann @exa mple.com\t", "ann@example.com"},
        {"  Bob  ", "<\"bob\"@x.org>", "\"Bob\" <bob@x.org>"},
        {"Say \"hi\" \\o/", "a@b.c", "\"Say \\\"hi\\\" \\\\o/\" <a@b.c>"},
        {"Evil\r\nBcc: x@y", "a@b.c", "\"EvilBcc: x@y\" <a@b.c>"},
        {"\xe6\x9d\x8e\xe9\x9b\xb7", "li@example.cn", "=?UTF-8?B?5p2O6Zu3?= <li@example.cn>"},
        {"Ann", nullptr, "\"Ann\" <>"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_STREQ(EMMime::FormatAddress(c.name, c.address).CStr(), c.out);
    }
}

TEST(EMMimeAddress, FormattedMailboxesParseInPython) {
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"Ann Lee", "ann@example.com"},
        {"Lee, Ann", "ann.lee@example.com"},
        {"O'Brien \"Bob\"", "bob@example.org"},
        {"back\\slash", "bs@example.net"},
        {"\xe5\xbc\xa0\xe4\xb8\x89 (Sales)", "zhang@example.cn"},
        {"Jos\xc3\xa9 Garc\xc3\xad"
         "a",
         "jose@example.es"},
    };
    std::string in;
    for (const auto& p : pairs)
        in += Hex(EMMime::FormatAddress(p.first.c_str(), p.second.c_str()).CStr()) + "\n";
    int code = -1;
    std::string out = ztest::RunPython("import sys\n"
                                       "from email.utils import parseaddr\n"
                                       "from email.header import decode_header, make_header\n"
                                       "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                       "    n, a = parseaddr(bytes.fromhex(line).decode())\n"
                                       "    n = str(make_header(decode_header(n)))\n"
                                       "    print(n.encode().hex(), a.encode().hex())\n",
                                       in, &code);
    ASSERT_EQ(code, 0);
    auto lines = Lines(out);
    ASSERT_EQ(lines.size(), pairs.size());
    for (size_t i = 0; i < pairs.size(); i++) {
        size_t sp = lines[i].find(' ');
        EXPECT_EQ(Unhex(lines[i].substr(0, sp)), pairs[i].first);
        EXPECT_EQ(Unhex(lines[i].substr(sp + 1)), pairs[i].second);
        // And our own parser reads our own output back.
        ZString name, addr;
        EMMime::ParseMailbox(
            EMMime::FormatAddress(pairs[i].first.c_str(), pairs[i].second.c_str()).CStr(), &name,
            &addr);
        EXPECT_EQ(name.CStr(), pairs[i].first);
        EXPECT_EQ(addr.CStr(), pairs[i].second);
    }
}

TEST(EMMimeAddress, ParseMailboxCases) {
    struct Case {
        const char* text;
        const char* name;
        const char* address;
    } cases[] = {
        {"\"Lee, Ann \\\"AL\\\"\" <ann@example.com>", "Lee, Ann \"AL\"", "ann@example.com"},
        {"ann@example.com (Ann Lee)", "Ann Lee", "ann@example.com"},
        {"ann@example.com", "ann", "ann@example.com"},
        {"Ann <ann@example.com>", "Ann", "ann@example.com"},
        {"<ann@example.com>", "ann", "ann@example.com"},
        {"=?UTF-8?B?5p2O6Zu3?= <li@example.cn>", "\xe6\x9d\x8e\xe9\x9b\xb7", "li@example.cn"},
        {"\"a <b@c>\" <real@example.com>", "a <b@c>", "real@example.com"},
        {"x <first@a.b> <second@a.b>", "x", "first@a.b"}, // the first mailbox, whole
        {"Ann < ann @ example.com >", "Ann", "ann@example.com"},
        {"@nolocal", "@nolocal", "@nolocal"},
        {"Just a name", "Justaname", "Justaname"}, // no address form: all of it, cleaned
        {"  ", "", ""},
        {"", "", ""},
        // Read on the raw structure: an encoded word in a comment or name can
        // never become the address.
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
        ZString name = ZString::FromCString("stale"), addr = ZString::FromCString("stale");
        EMMime::ParseMailbox(c.text, &name, &addr);
        EXPECT_STREQ(name.CStr(), c.name);
        EXPECT_STREQ(addr.CStr(), c.address);
    }
    ZString addr;
    EMMime::ParseMailbox("Ann <a@b.c>", nullptr, &addr);
    EXPECT_STREQ(addr.CStr(), "a@b.c");
    EMMime::ParseMailbox(nullptr, nullptr, &addr);
    EXPECT_TRUE(addr.IsEmpty());
}

// Each list read by python (the script prints, for each line of hex input,
// "name:address" items in hex joined by '|') and by ParseAddressList gives
// the same addresses, and the same names where python has one: python
// leaves a missing name empty, ours takes the local part or the comment.
void ExpectListsAgree(const char* script, const std::vector<const char*>& lists) {
    std::string in;
    for (const char* l : lists)
        in += Hex(l) + "\n";
    int code = -1;
    std::string out = ztest::RunPython(script, in, &code);
    ASSERT_EQ(code, 0);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), lists.size());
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
            if (!theirs[size_t(k)].first.empty()) {
                EXPECT_EQ(names[k].CStr(), theirs[size_t(k)].first);
            }
        }
    }
}

TEST(EMMimeAddress, ListAgreesWithGetaddresses) {
    ExpectListsAgree("import sys\n"
                     "from email.utils import getaddresses\n"
                     "from email.header import decode_header, make_header\n"
                     "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                     "    r = getaddresses([bytes.fromhex(line).decode()])\n"
                     "    print('|'.join(str(make_header(decode_header(n))).encode().hex()\n"
                     "                   + ':' + a.encode().hex() for n, a in r))\n",
                     {
                         "\"Lee, Ann\" <ann@example.com>, bob@example.com, Carol <carol@x.org>",
                         "a@x.org (Alpha),b@x.org ,  \"Q \\\" uote\" <q@x.org>",
                         "=?UTF-8?B?5p2O6Zu3?= <li@example.cn>, d@x.org",
                     });
}

// Python's header registry (policy.default) decodes encoded words in display
// names only and understands groups, comments and quoted strings as we do.
TEST(EMMimeAddress, ListAgreesWithHeaderRegistry) {
    ExpectListsAgree(
        "import sys, email, email.policy\n"
        "for line in sys.stdin.read().split():\n"
        "    value = bytes.fromhex(line).decode().replace('; y', ', y')\n"
        "    m = email.message_from_string('To: ' + value + '\\n\\n', "
        "policy=email.policy.default)\n"
        "    print('|'.join(a.display_name.encode().hex() + ':' + a.addr_spec.encode().hex()\n"
        "                   for a in m['to'].addresses))\n",
        {
            "=?utf-8?Q?Smith=2C_John?= <john@x.test>, bob@x.test",
            "\"Lee, Ann\" <ann@example.com>, Carol <carol@x.org>",
            "Team: a@x.test, \"B, b\" <b@y.test>;, c@z.test",
            "a@x.test (Smith, John), =?UTF-8?B?5p2O6Zu3?= <li@example.cn>",
            "A <a@x.test> (work), \"Q \\\" uote\" <q@x.org>",
            "Ann \"The Boss\" Lee <a@x.test>, <@relay.test:r@x.test>",
            "\"=?utf-8?B?5byg5LiJ?=\" <z@x.test>; y@x.test",
            "undisclosed-recipients:;",
        });
}

TEST(EMMimeAddress, ListCapacityAndSeparators) {
    ZString addrs[2], names[2];
    EXPECT_EQ(EMMime::ParseAddressList("a@x.org, b@x.org; c@x.org", addrs, names, 2), 2);
    EXPECT_STREQ(addrs[1].CStr(), "b@x.org");
    EXPECT_STREQ(names[1].CStr(), "b");

    ZString many[4];
    EXPECT_EQ(EMMime::ParseAddressList("a@x.org;;  , \"\" <>, b@x.org", many, nullptr, 4), 2);
    EXPECT_STREQ(many[1].CStr(), "b@x.org");
    // An unclosed quote swallows the rest, and that last piece is not stored.
    EXPECT_EQ(EMMime::ParseAddressList("a@x.org, \"Open, <o@x.org>", many, nullptr, 4), 1);
    EXPECT_EQ(EMMime::ParseAddressList("a@x.org", nullptr, nullptr, 4), 1);
    EXPECT_EQ(EMMime::ParseAddressList("a@x.org", many, nullptr, 0), 0);
    EXPECT_EQ(EMMime::ParseAddressList("", many, nullptr, 4), 0);
    EXPECT_EQ(EMMime::ParseAddressList(nullptr, many, nullptr, 4), 0);
}

} // namespace
