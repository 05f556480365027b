// The reply readers as tables: EHLO AUTH lines, CAPA SASL lines and
// capabilities, UIDL listings and UID SEARCH lines, odd input included.
#include "EMReplyReaders.h"

#include "ZTestText.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ztest::Str;

// Builds the lines as the readers take them, without the "*" or status code in front and without
// line ends. An empty list gives an empty vector, which the readers get with a count of 0.
std::vector<ZString> Lines(const std::vector<std::string>& texts) {
    std::vector<ZString> out;
    for (const std::string& t : texts)
        out.push_back(ZString::FromData(t.data(), int32_t(t.size())));
    return out;
}

// For the readers that split a multi-line reply themselves, so the text keeps its CRLFs.
ZBytes Body(const std::string& text) {
    return ZBytes::FromData(text.data(), uint32_t(text.size()));
}

TEST(EMReplyReadersTest, SmtpAuthLine) {
    struct Case {
        std::vector<std::string> lines;
        const char* mechanisms;
    };
    // The keyword must be a whole word in any case, followed by blanks or by the older "=" form.
    // Runs of spaces and tabs shrink to one space, the mechanisms keep their spelling, and several
    // AUTH lines are joined in order.
    const Case cases[] = {
        {{"smtp.test", "8BITMIME", "AUTH PLAIN LOGIN CRAM-MD5", "STARTTLS"},
         "PLAIN LOGIN CRAM-MD5"},
        {{"smtp.test", "auth  xoauth2\tplain "}, "xoauth2 plain"},
        {{"smtp.test", "AUTH=LOGIN PLAIN"}, "LOGIN PLAIN"},
        {{"smtp.test", "AUTHX PLAIN", "X-AUTH PLAIN"}, ""},
        {{"AUTH"}, ""},
        {{}, ""},
        {{"AUTH PLAIN", "AUTH LOGIN"}, "PLAIN LOGIN"},
    };
    for (const Case& c : cases) {
        std::vector<ZString> lines = Lines(c.lines);
        EXPECT_EQ(Str(EMProtocol::SmtpAuthMechanisms(lines.data(), int32_t(lines.size()))),
                  c.mechanisms);
    }
    // A null array gives an empty list even though the count claims three lines.
    EXPECT_TRUE(EMProtocol::SmtpAuthMechanisms(nullptr, 3).IsEmpty());
}

TEST(EMReplyReadersTest, Pop3Capabilities) {
    ZBytes capa = Body("TOP\r\nUIDL\r\nSASL PLAIN SCRAM-SHA-256 XOAUTH2\r\nSTLS\r\n");
    EXPECT_EQ(Str(EMProtocol::Pop3SaslMechanisms(capa)), "PLAIN SCRAM-SHA-256 XOAUTH2");
    EXPECT_TRUE(EMProtocol::Pop3HasCapability(capa, "UIDL"));
    EXPECT_TRUE(EMProtocol::Pop3HasCapability(capa, "stls"));
    // A name matches only a whole first word: "UID" is just the start of UIDL, and "PLAIN" in the
    // next check is an argument of SASL.
    EXPECT_FALSE(EMProtocol::Pop3HasCapability(capa, "UID"));
    EXPECT_FALSE(EMProtocol::Pop3HasCapability(capa, "PLAIN"));
    EXPECT_FALSE(EMProtocol::Pop3HasCapability(capa, ""));
    EXPECT_TRUE(EMProtocol::Pop3SaslMechanisms(Body("SASLX PLAIN\r\n")).IsEmpty());
    // The last line counts even without a CRLF.
    EXPECT_EQ(Str(EMProtocol::Pop3SaslMechanisms(Body("sasl CRAM-MD5"))), "CRAM-MD5");
    EXPECT_TRUE(EMProtocol::Pop3SaslMechanisms(ZBytes()).IsEmpty());

    ZString list = ZString::FromCString("PLAIN SCRAM-SHA-256 XOAUTH2");
    // Case is ignored, but words are compared whole: "SCRAM" must not match "SCRAM-SHA-256", nor
    // "XOAUTH" match "XOAUTH2".
    EXPECT_TRUE(EMProtocol::ListHasWord(list, "scram-sha-256"));
    EXPECT_FALSE(EMProtocol::ListHasWord(list, "SCRAM"));
    EXPECT_FALSE(EMProtocol::ListHasWord(list, "XOAUTH"));
    EXPECT_FALSE(EMProtocol::ListHasWord(list, nullptr));
}

TEST(EMReplyReadersTest, UidlListing) {
    // A unique-id may have up to 70 characters, so these two sit on either side of the limit.
    std::string longest(70, 'z'), tooLong(71, 'z');
    // Bad lines are dropped one by one without failing the listing. Entries 1, 2 and 7 survive;
    // the others fall to a 71-character id, a second word, number 0, a number that is not one, a
    // non-ASCII id, a number too large for 32 bits and an empty line. Extra blanks around number
    // and id do no harm.
    ZBytes body = Body("1 whqtswO00WBw418f9t5JxYwZ\r\n"
                       "2 " +
                       longest +
                       "\r\n"
                       "3 " +
                       tooLong +
                       "\r\n"
                       "4 two words\r\n"
                       "0 zero\r\n"
                       "x abc\r\n"
                       "5 caf\xc3\xa9\r\n"
                       "12345678901 big\r\n"
                       "\r\n"
                       "  7   spaced\r\n");
    ZArray entries = {};
    ASSERT_TRUE(EMProtocol::ParseUidlListing(body, &entries));
    ASSERT_EQ(entries.count, 3u);
    const auto* e = static_cast<const EMProtocol::EMUidlEntry*>(entries.data);
    EXPECT_EQ(e[0].number, 1);
    EXPECT_STREQ(e[0].uidl, "whqtswO00WBw418f9t5JxYwZ");
    EXPECT_EQ(e[1].number, 2);
    EXPECT_EQ(std::string(e[1].uidl), longest);
    EXPECT_EQ(e[2].number, 7);
    EXPECT_STREQ(e[2].uidl, "spaced");
    entries.FreeData();
}

// Unusable words are skipped and the rest of the line still counts: 4294967296 is one past the
// 32-bit range, 0 is no valid UID and x7 is no number, yet the 12 after them is kept. The 7 inside
// the MODSEQ brackets is not taken for a UID.
TEST(EMReplyReadersTest, SearchUids) {
    std::vector<ZString> lines =
        Lines({"SEARCH 3 1 4294967295 4294967296 0 x7 12", "search 5", "SEARCHING 9", "3 EXISTS",
               "SEARCH (MODSEQ 7) 8", "SEARCH"});
    ZArray uids = {};
    ASSERT_TRUE(EMProtocol::ParseSearchUids(lines.data(), int32_t(lines.size()), &uids));
    std::vector<uint32_t> got(static_cast<uint32_t*>(uids.data),
                              static_cast<uint32_t*>(uids.data) + uids.count);
    // The UIDs stay in the order received, across lines too; nothing is sorted.
    EXPECT_EQ(got, (std::vector<uint32_t>{3, 1, 4294967295u, 12, 5, 8}));
    uids.FreeData();
}

// ESEARCH (RFC 4731) answers: the ALL item's set with ranges in either
// order, the correlator and other items passed over; more UIDs than the
// limit, a bad number or a bad range refuse the whole answer.
TEST(EMReplyReadersTest, EsearchUids) {
    struct Case {
        std::vector<std::string> lines;
        uint32_t limit;
        bool ok;
        std::vector<uint32_t> uids;
    };
    // The limit is inclusive: two UIDs pass a limit of 2, while 1:11 makes eleven and fails a
    // limit of 10. The range up to 4294967295 also catches a 32-bit loop counter that would wrap
    // past its end. An answer without ALL is valid and empty, and 12:10 expands upwards to 10, 11,
    // 12.
    const Case cases[] = {
        {{"ESEARCH (TAG \"A005\") UID ALL 1:3,7,12:10"}, 100, true, {1, 2, 3, 7, 10, 11, 12}},
        {{"esearch uid count 2 all 4294967294:4294967295"}, 2, true, {4294967294u, 4294967295u}},
        {{"ESEARCH (TAG \"A5\") UID", "SEARCH 9", "ESEARCHING ALL 3"}, 10, true, {}},
        {{"ESEARCH UID ALL 5:6", "ESEARCH UID ALL 8"}, 10, true, {5, 6, 8}},
        {{"ESEARCH UID ALL 1:4294967295"}, 20000, false, {}},
        {{"ESEARCH UID ALL 1:11"}, 10, false, {}},
        {{"ESEARCH UID ALL 0:4"}, 10, false, {}},
        {{"ESEARCH UID ALL 1:"}, 10, false, {}},
        {{"ESEARCH UID ALL 2,,3"}, 10, false, {}},
        {{"ESEARCH UID ALL 4294967296"}, 10, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<ZString> lines = Lines(c.lines);
        ZArray uids = {};
        // The failure text prints lines[0], so each case needs at least one line.
        EXPECT_EQ(EMProtocol::ParseEsearchUids(lines.data(), int32_t(lines.size()), c.limit, &uids),
                  c.ok)
            << c.lines[0];
        if (c.ok) {
            const auto* got = static_cast<const uint32_t*>(uids.data);
            EXPECT_EQ(std::vector<uint32_t>(got, got + uids.count), c.uids) << c.lines[0];
        }
        // Runs for refused answers too, so the parser must leave the array in a state that can be
        // freed whatever it returns.
        uids.FreeData();
    }
}

} // namespace
