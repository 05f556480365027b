// Address lists read on their raw structure: encoded words never yield an
// address or split a list, groups and comments are understood, and the
// decoded list the reader stores parses to the same addresses as the raw
// header.
#include <string>

#include <gtest/gtest.h>

#include "EMMimeAddress.h"

namespace {

// "name|address" per mailbox, joined by "; ".
std::string ReadList(const char* text) {
    ZString addresses[8], names[8];
    int32_t n = EMMime::ParseAddressList(text, addresses, names, 8);
    std::string out;
    for (int32_t i = 0; i < n; i++)
        out += (i ? "; " : "") + std::string(names[i].CStr()) + "|" + addresses[i].CStr();
    return out;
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

} // namespace
