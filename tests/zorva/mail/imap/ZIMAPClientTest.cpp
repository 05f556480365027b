/*
 * Drives the IMAP client engine from memory: a test builds a command, feeds the server's bytes as
 * text, then checks the result, the state and the kept lines. Tags are written out in the fed
 * replies, so the order of builder calls fixes which tag each reply must carry. Bare results read
 * 0 after logout, 1 more bytes needed, 2 greeting, 3 OK, 4 NO, 5 BAD, 6 failure and 7
 * continuation. Bare states read 0 before the greeting, 1 not authenticated, 2 authenticated, 3
 * mailbox selected, 4 logged out and 5 failed.
 */
#include "ZIMAPClient.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ImapReplay.h"

namespace {

using imaptest::Str;

// Feeds one chunk and returns the engine's result. The engine keeps unfinished bytes itself, so a
// later call passes just the new ones.
int Feed(ZIMAPClient& c, const std::string& bytes, int* consumed = nullptr) {
    int taken = 0;
    int r =
        c.OnServerData(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), &taken);
    if (consumed) *consumed = taken;
    return r;
}

// A client past the greeting, logged in when asked.
void Greet(ZIMAPClient& c, bool login = false, bool select = false) {
    // The greeting has to be read first, because the builders return null until then.
    ASSERT_EQ(Feed(c, "* OK ready\r\n"), ZIMAPClient::kGreeting);
    if (login) {
        c.Login("u", "p");
        ASSERT_EQ(Feed(c, "A001 OK done\r\n"), ZIMAPClient::kOk);
    }
    // Needs login as well: before login Select is refused and takes no tag, so a reply to A002
    // would match nothing. Tests that ask for both start their own commands at A003.
    if (select) {
        c.Select("INBOX");
        ASSERT_EQ(Feed(c, "A002 OK [READ-WRITE] done\r\n"), ZIMAPClient::kOk);
    }
}

// Keywords are case-sensitive and the star needs a space after it, while extra spaces are skipped.
// PREAUTH goes straight to state 2. Without the full CR LF the engine waits in state 0, even when
// the text so far could already be judged.
TEST(ZIMAPClientTest, GreetingDecidesTheState) {
    struct Case {
        const char* greeting;
        int result;
        uint32_t state;
    } cases[] = {
        {"* OK IMAP4rev1 server ready\r\n", 2, 1},
        {"*   OK  spaced\r\n", 2, 1},
        {"* PREAUTH welcome back\r\n", 2, 2},
        {"* BYE go away\r\n", 6, 5},
        {"* ok lower case\r\n", 6, 5},
        {"*OK no space\r\n", 6, 5},
        {"A001 OK tagged\r\n", 6, 5},
        {"* OK", 1, 0},
        {"* OK\r", 1, 0},
    };
    // A fresh client per row, since a failed greeting leaves the engine in state 5 for good.
    for (const Case& c : cases) {
        ZIMAPClient client;
        EXPECT_EQ(Feed(client, c.greeting), c.result) << c.greeting;
        EXPECT_EQ(client.State(), c.state) << c.greeting;
    }
}

TEST(ZIMAPClientTest, TagsCountFromA001PastA999) {
    ZIMAPClient c;
    Greet(c);
    EXPECT_EQ(Str(c.Command("NOOP", nullptr)), "A001 NOOP\r\n");
    // With the NOOP above, these 998 calls make 999 tags. None has been answered, so building a
    // command does not wait for the one before it. The number is padded to three digits and simply
    // grows a fourth after A999.
    for (int i = 2; i < 1000; i++)
        c.Command("NOOP", "");
    EXPECT_STREQ(c.LastTag().CStr(), "A999");
    EXPECT_EQ(Str(c.Command("NOOP", "")), "A1000 NOOP\r\n");
    EXPECT_EQ(c.TagCounter(), 1000u);
}

// Arguments go out as given: names with spaces and credentials must arrive already quoted, as in
// "Sent Items" below. List is the exception and adds the quotes itself.
TEST(ZIMAPClientTest, BuildersFormatTheirLines) {
    ZIMAPClient c;
    Greet(c, true, true);
    EXPECT_EQ(Str(c.Command("UID", "FETCH 1:* (FLAGS)")), "A003 UID FETCH 1:* (FLAGS)\r\n");
    EXPECT_EQ(Str(c.Select("\"Sent Items\"")), "A004 SELECT \"Sent Items\"\r\n");
    EXPECT_EQ(Str(c.List("", "*")), "A005 LIST \"\" \"*\"\r\n");
    // A null reference is written like an empty one, as a pair of quotes.
    EXPECT_EQ(Str(c.List(nullptr, "%")), "A006 LIST \"\" \"%\"\r\n");
    EXPECT_EQ(Str(c.Search("ALL")), "A007 SEARCH ALL\r\n");
    EXPECT_EQ(Str(c.Fetch("1:3", "(UID FLAGS)")), "A008 FETCH 1:3 (UID FLAGS)\r\n");
    EXPECT_EQ(Str(c.Append("Sent", "\\Seen", 1234)), "A009 APPEND Sent (\\Seen) {1234}\r\n");
    // Empty flags drop the parentheses altogether, where an empty pair would be another argument.
    EXPECT_EQ(Str(c.Append("Sent", "", 0)), "A010 APPEND Sent {0}\r\n");
    // Continuation lines carry no tag and use none up, so the counter is still 10 after A010.
    EXPECT_EQ(Str(c.ContinuationLine("")), "\r\n");
    EXPECT_EQ(Str(c.ContinuationLine("dGVzdA==")), "dGVzdA==\r\n");
    EXPECT_EQ(c.TagCounter(), 10u);
    EXPECT_EQ(Str(c.Logout()), "A011 LOGOUT\r\n");
    EXPECT_EQ(c.Pending(), ZIMAPClient::kPendingLogout);

    ZIMAPClient fresh;
    Greet(fresh);
    EXPECT_EQ(Str(fresh.Login("\"me\"", "\"pa ss\"")), "A001 LOGIN \"me\" \"pa ss\"\r\n");
    ZIMAPClient auth;
    Greet(auth);
    EXPECT_EQ(Str(auth.Authenticate("PLAIN", "AHUAcA==")), "A001 AUTHENTICATE PLAIN AHUAcA==\r\n");
    // An empty initial response is sent as "=", while null leaves the argument out and makes the
    // server ask with a "+" line. The two must not be merged.
    EXPECT_EQ(Str(auth.Authenticate("PLAIN", "")), "A002 AUTHENTICATE PLAIN =\r\n");
    EXPECT_EQ(Str(auth.Authenticate("CRAM-MD5", nullptr)), "A003 AUTHENTICATE CRAM-MD5\r\n");
}

TEST(ZIMAPClientTest, RefusedCommandsChangeNothing) {
    ZIMAPClient c;
    Greet(c);
    // "A001 NOOP " is 10 bytes and CR LF 2, so 587 letters give 599, the longest command line
    // accepted; one more letter makes the refused 600.
    std::string long599(599 - 12, 'x');   // "A001 NOOP " + text + CRLF = 599 bytes
    // "A001 LOGIN u " is 13 bytes and CR LF 2, so 684 letters give 699. LOGIN has its own limit,
    // 100 bytes above that of a plain command.
    std::string longLogin(699 - 15, 'p'); // "A001 LOGIN u " + text + CRLF
    struct Case {
        const char* name;
        std::function<ZBytes(ZIMAPClient&)> build;
    } refused[] = {
        {"LOGIN with CR", [](ZIMAPClient& e) { return e.Login("u", "pa\rss"); }},
        {"LOGIN with LF", [](ZIMAPClient& e) { return e.Login("u\n", "p"); }},
        {"name with space", [](ZIMAPClient& e) { return e.Command("UID FETCH", "1"); }},
        {"empty name", [](ZIMAPClient& e) { return e.Command("", "x"); }},
        {"null name", [](ZIMAPClient& e) { return e.Command(nullptr, "x"); }},
        {"name with 0x7f", [](ZIMAPClient& e) { return e.Command("NO\x7fOP", nullptr); }},
        {"arguments with LF", [](ZIMAPClient& e) { return e.Command("ID", "a\nb"); }},
        {"600-byte line",
         [&](ZIMAPClient& e) { return e.Command("NOOP", (long599 + "x").c_str()); }},
        {"700-byte LOGIN", [&](ZIMAPClient& e) { return e.Login("u", (longLogin + "x").c_str()); }},
        {"SELECT before login", [](ZIMAPClient& e) { return e.Select("INBOX"); }},
        {"FETCH before SELECT", [](ZIMAPClient& e) { return e.Fetch("1", "BODY[]"); }},
        {"APPEND before login", [](ZIMAPClient& e) { return e.Append("Sent", nullptr, 3); }},
        {"mechanism with space", [](ZIMAPClient& e) { return e.Authenticate("X Y", nullptr); }},
        {"continuation with CRLF", [](ZIMAPClient& e) { return e.ContinuationLine("a\r\n"); }},
    };
    // One client goes through all the rows, so a tag or pending kind changed by a refused call
    // would still show in the rows after it.
    for (const Case& r : refused) {
        EXPECT_TRUE(r.build(c).IsNull()) << r.name;
        EXPECT_EQ(c.TagCounter(), 0u) << r.name;
        EXPECT_EQ(c.LastTag().Length(), 0) << r.name;
        EXPECT_EQ(c.Pending(), ZIMAPClient::kPendingOther) << r.name;
    }
    // The refusals used no tag, so these two get A001 and A002, and the four-character tag assumed
    // in the lengths holds.
    EXPECT_EQ(c.Command("NOOP", long599.c_str()).Size(), 599);
    EXPECT_EQ(c.Login("u", longLogin.c_str()).Size(), 699);
    // Before the greeting even the untagged continuation line is refused.
    ZIMAPClient waiting;
    EXPECT_TRUE(waiting.Command("NOOP", nullptr).IsNull());
    EXPECT_TRUE(waiting.Logout().IsNull());
    EXPECT_TRUE(waiting.ContinuationLine("").IsNull());
}

// A FETCH whose literal holds CR LF pairs, a "* " line and a tag-like line.
std::vector<imaptest::Step> LiteralFetch() {
    // 41 bytes: 13 + 12 + 14 + 2. A003 is the tag the FETCH below really gets, so an engine that
    // looked for lines inside the literal would finish too early, with "fake" as its status.
    std::string body = "Subject: hi\r\n* 2 EXISTS\r\nA003 OK fake\r\n\r\n";
    return {
        {nullptr, "* OK ready\r\n"},
        {[](ZIMAPClient& c) { return c.Login("u", "p"); }, "A001 OK in\r\n"},
        {[](ZIMAPClient& c) { return c.Select("INBOX"); },
         "* 1 EXISTS\r\n* OK [UIDVALIDITY 1] x\r\nA002 OK [READ-WRITE] SELECT done\r\n"},
        {[](ZIMAPClient& c) { return c.Fetch("1", "(UID BODY[])"); },
         "* 1 FETCH (UID 7 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body +
             " FLAGS (\\Seen) BODY[TEXT] {0}\r\n)\r\n+ ignored continuation\r\nA003 OK FETCH "
             "done\r\n"},
        {[](ZIMAPClient& c) { return c.Logout(); }, "* BYE bye\r\nA004 OK LOGOUT done\r\n"},
    };
}

// The CR LF after an announcement is dropped, the literal's own bytes are kept, and the line goes
// on after them until a CR LF outside any literal. Both literals therefore end up in a single
// untagged line. The "+" line leaves no trace, as FETCH does not wait for continuations.
TEST(ZIMAPClientTest, LiteralsAreSplicedIntoTheirLine) {
    std::vector<imaptest::Outcome> o = imaptest::Replay(LiteralFetch(), {});
    ASSERT_EQ(o.size(), 5u) << imaptest::Describe(o);
    EXPECT_EQ(o[2].lines, (std::vector<std::string>{"1 EXISTS", "OK [UIDVALIDITY 1] x"}));
    EXPECT_EQ(o[2].state, 3u);
    EXPECT_EQ(o[3].result, 3);
    EXPECT_EQ(o[3].status, "FETCH done");
    ASSERT_EQ(o[3].lines.size(), 1u);
    EXPECT_EQ(o[3].lines[0],
              "1 FETCH (UID 7 BODY[] {41}Subject: hi\r\n* 2 EXISTS\r\nA003 OK fake\r\n\r\n"
              " FLAGS (\\Seen) BODY[TEXT] {0})");
    EXPECT_EQ(o[4].lines, std::vector<std::string>{"BYE bye"});
    EXPECT_EQ(o[4].state, 4u);
}

// The same conversation with its bytes cut differently. A cut may fall inside {41}, between CR and
// LF or within the body, so the engine has to carry its literal count and partial line from one
// call to the next.
TEST(ZIMAPClientTest, ResultsDoNotDependOnHowBytesArrive) {
    EXPECT_EQ(imaptest::CheckEverySplit(LiteralFetch()), "");
}

// An announcement is digits with at most one "+" in braces, at the very end of the line; anything
// else in braces stays plain text. Leading zeros are allowed and the last opening brace counts, so
// {7{2} takes two bytes. 67108863 is the largest size taken as a literal: that row waits for data,
// while 67108864 is kept as text.
TEST(ZIMAPClientTest, LiteralAnnouncementForms) {
    struct Case {
        const char* line; // an untagged line, then "A001 OK" follows
        const char* kept; // the untagged line as kept, or null: still waiting for literal bytes
    } cases[] = {
        {"* X {0}\r\n)\r\n", "X {0})"},
        {"* X {3+}\r\nabc)\r\n", "X {3+}abc)"},
        {"* X {003}\r\nabc)\r\n", "X {003}abc)"},
        {"* X {}\r\n", "X {}"},
        {"* X {+}\r\n", "X {+}"},
        {"* X {1a}\r\n", "X {1a}"},
        {"* X {3++}\r\n", "X {3++}"},
        {"* X { 3}\r\n", "X { 3}"},
        {"* X {67108864}\r\n", "X {67108864}"},
        {"* X {99999999999999999999}\r\n", "X {99999999999999999999}"},
        {"* X {2} \r\n", "X {2} "},
        {"* X {7{2}\r\nab\r\n", "X {7{2}ab"},
        {"* X {67108863}\r\n", nullptr},
        {"* X {10}\r\n", nullptr},
    };
    for (const Case& k : cases) {
        ZIMAPClient c;
        Greet(c);
        c.Command("NOOP", nullptr);
        // The tagged line follows at once, so a literal that is too long swallows it. With {10}
        // the literal takes "A001 OK do", the rest "ne" ends the untagged line, and no completion
        // is left: the result is 1.
        int r = Feed(c, std::string(k.line) + "A001 OK done\r\n");
        if (!k.kept) {
            EXPECT_EQ(r, 1) << k.line;
            continue;
        }
        ASSERT_EQ(r, 3) << k.line;
        ASSERT_EQ(c.UntaggedCount(), 1) << k.line;
        // Built from pointer and length, so that the comparison covers the whole kept line.
        EXPECT_EQ(std::string(c.UntaggedLine(0).CStr(), size_t(c.UntaggedLine(0).Length())),
                  k.kept);
    }
}

// Plain commands are not queued: just the newest tag, A003, is awaited, and an answer to the
// earlier A002 is a failure. The bad line is still consumed in full, 14 bytes, and the buffer is
// emptied.
TEST(ZIMAPClientTest, TaggedLineMustAnswerTheLastCommand) {
    ZIMAPClient c;
    Greet(c);
    c.Command("NOOP", nullptr);
    c.Command("NOOP", nullptr);
    c.Command("NOOP", nullptr);
    int consumed = 0;
    EXPECT_EQ(Feed(c, "A002 OK done\r\n", &consumed), 6);
    EXPECT_EQ(consumed, 14);
    EXPECT_EQ(c.State(), 5u);
    EXPECT_EQ(c.BufferedLength(), 0u);
    // The right tag comes too late, as state 5 does not recover.
    EXPECT_EQ(Feed(c, "A003 OK done\r\n"), 6);
}

// Several commands written before the first answer: each completion is
// matched to its own open tag, in any order, once.
TEST(ZIMAPClientTest, PipelinedTagsCompleteInAnyOrderOnce) {
    ZIMAPClient c;
    Greet(c, true, true);
    EXPECT_EQ(Str(c.Pipelined("UID", "FETCH 7 (FLAGS)")), "A003 UID FETCH 7 (FLAGS)\r\n");
    c.Pipelined("UID", "FETCH 8 (FLAGS)");
    c.Pipelined("UID", "FETCH 9 (FLAGS)");
    EXPECT_EQ(c.OpenPipelined(), 3);
    // Parsing stops at the A003 completion. The "* 3 FETCH" line after it stays buffered and is
    // counted with the next completion, A005.
    EXPECT_EQ(Feed(c, "* 1 FETCH (UID 7)\r\nA003 OK a\r\n* 3 FETCH (UID 9)\r\n"), 3);
    EXPECT_EQ(c.UntaggedCount(), 1);
    EXPECT_STREQ(c.UntaggedLine(0).CStr(), "1 FETCH (UID 7)");
    // A NO closes the tag like an OK does, and the mailbox stays selected.
    EXPECT_EQ(Feed(c, "A005 NO c\r\n"), 4);
    EXPECT_STREQ(c.CompletedTag().CStr(), "A005");
    EXPECT_STREQ(c.UntaggedLine(0).CStr(), "3 FETCH (UID 9)");
    EXPECT_EQ(Feed(c, "A004 OK b\r\n"), 3);
    EXPECT_EQ(c.OpenPipelined(), 0);
    EXPECT_EQ(c.State(), 3u);
    EXPECT_EQ(Feed(c, "A005 OK again\r\n"), 6); // already answered
}

// The limit counts open tags, not commands sent: after one completion another command fits. The
// refused call before login takes no tag, which is why LOGIN is A001 and the first pipelined NOOP
// A002.
TEST(ZIMAPClientTest, PipelinedNeedsAuthenticationAndHasALimit) {
    ZIMAPClient c;
    Greet(c);
    EXPECT_TRUE(c.Pipelined("NOOP", nullptr).IsNull());
    c.Login("u", "p");
    ASSERT_EQ(Feed(c, "A001 OK done\r\n"), 3);
    for (int i = 0; i < ZIMAPClient::kMaxPipelined; i++)
        ASSERT_FALSE(c.Pipelined("NOOP", nullptr).IsNull());
    EXPECT_TRUE(c.Pipelined("NOOP", nullptr).IsNull());
    EXPECT_EQ(Feed(c, "A002 OK done\r\n"), 3);
    EXPECT_FALSE(c.Pipelined("NOOP", nullptr).IsNull());
    EXPECT_EQ(c.State(), 2u);
}

// A plain command after pipelined ones: its completion still decides the
// state, theirs never do.
TEST(ZIMAPClientTest, PipelinedBesideAPlainCommand) {
    // LOGIN took A001, the pipelined NOOP A002 and SELECT A003. The OK for A002 must leave state 2
    // alone although a SELECT is pending; just A003 moves it to 3.
    ZIMAPClient c;
    Greet(c, true);
    c.Pipelined("NOOP", nullptr);
    c.Select("INBOX");
    EXPECT_EQ(Feed(c, "A002 OK done\r\n"), 3);
    EXPECT_EQ(c.State(), 2u);
    EXPECT_EQ(Feed(c, "A003 OK [READ-WRITE] done\r\n"), 3);
    EXPECT_EQ(c.State(), 3u);
    // A001 was completed by the login and is no longer open.
    EXPECT_EQ(Feed(c, "A001 OK stale\r\n"), 6);
}

// NO and BAD leave the client in state 1, free to try again, while an unknown word, a missing
// space or an empty line ends it in state 5. The text after the word is kept even on failure, as
// "lower" shows, and is empty when there is none.
TEST(ZIMAPClientTest, StatusWords) {
    struct Case {
        const char* line;
        int result;
        uint32_t state;
        const char* status;
    } cases[] = {
        {"A001 OK LOGIN done\r\n", 3, 2, "LOGIN done"},
        {"A001 NO [AUTHENTICATIONFAILED] bad\r\n", 4, 1, "[AUTHENTICATIONFAILED] bad"},
        {"A001 BAD syntax\r\n", 5, 1, "syntax"},
        {"A001   OK   spaced\r\n", 3, 2, "spaced"},
        {"A001 OK\r\n", 3, 2, ""},
        {"A001 ok lower\r\n", 6, 5, "lower"},
        {"A001 MAYBE\r\n", 6, 5, ""},
        {"*A001 OK\r\n", 6, 5, ""},
        {"\r\n", 6, 5, ""},
    };
    for (const Case& k : cases) {
        ZIMAPClient c;
        Greet(c);
        c.Login("u", "p");
        EXPECT_EQ(Feed(c, k.line), k.result) << k.line;
        EXPECT_EQ(c.State(), k.state) << k.line;
        EXPECT_STREQ(c.StatusText().CStr(), k.status) << k.line;
    }
}

// Lines beyond the limit are dropped without an error and parsing goes on to the completion, so a
// caller expecting more has to raise the limit beforehand.
TEST(ZIMAPClientTest, KeepsTheFirst64UntaggedLinesUnlessRaised) {
    std::string response;
    for (int i = 1; i <= 70; i++)
        response += "* LIST () \"/\" box" + std::to_string(i) + "\r\n";
    ZIMAPClient c;
    Greet(c, true);
    c.List("", "*");
    EXPECT_EQ(Feed(c, response + "A002 OK done\r\n"), 3);
    EXPECT_EQ(c.UntaggedCount(), 64);
    EXPECT_STREQ(c.UntaggedLine(63).CStr(), "LIST () \"/\" box64");
    // An index past the last kept line gives an empty line.
    EXPECT_EQ(c.UntaggedLine(64).Length(), 0);

    c.List("", "*");
    // Raised after the command is built and before its answer is fed.
    c.SetUntaggedLimit(100);
    // 300 bytes end inside the fifteenth line, after the "b" of its box name, so the raised limit
    // also has to last over two calls.
    EXPECT_EQ(Feed(c, response.substr(0, 300)), 1);
    EXPECT_EQ(Feed(c, response.substr(300) + "A003 OK done\r\n"), 3);
    EXPECT_EQ(c.UntaggedCount(), 70);
    EXPECT_STREQ(c.UntaggedLine(69).CStr(), "LIST () \"/\" box70");

    c.List("", "*"); // the raised limit held for one command only
    EXPECT_EQ(Feed(c, response + "A004 OK done\r\n"), 3);
    EXPECT_EQ(c.UntaggedCount(), 64);
}

// The pieces hold no line end, so nothing can be parsed away and the buffer fills to exactly 64
// times 1048576 bytes. The cap itself is allowed; the next byte fails and is not consumed.
TEST(ZIMAPClientTest, ReceiveCapIs64MiB) {
    ZIMAPClient c;
    Greet(c);
    c.Command("NOOP", nullptr);
    std::string piece(1 << 20, 'x');
    piece.replace(0, 2, "* ");
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(Feed(c, piece), 1) << i;
    EXPECT_EQ(c.BufferedLength(), 67108864u);
    int consumed = 7;
    EXPECT_EQ(Feed(c, "x", &consumed), 6);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(c.State(), 5u);
}

// The completion of LOGOUT ends the conversation, so the extra line fed behind it is not reported
// later. Zero is kept apart from 6 so that callers can tell a finished session from a failed one.
TEST(ZIMAPClientTest, EveryCallAfterLogoutReturnsZero) {
    ZIMAPClient c;
    Greet(c);
    c.Logout();
    EXPECT_EQ(Feed(c, "* BYE\r\nA001 OK bye\r\n* extra\r\n"), 3);
    EXPECT_EQ(c.State(), 4u);
    int consumed = 9;
    EXPECT_EQ(Feed(c, "more", &consumed), 0);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(c.OnServerData(nullptr, 0, &consumed), 0);
}

// A negative length, or a null pointer with a length, is the caller's mistake and not the
// server's: the result is 6, but the state stays 1 and the client remains usable. Null with length
// 0 is valid and means "go on with what is buffered".
TEST(ZIMAPClientTest, BadArgumentsAreRefused) {
    ZIMAPClient c;
    Greet(c);
    int consumed = 5;
    EXPECT_EQ(c.OnServerData(reinterpret_cast<const uint8_t*>("x"), -1, &consumed), 6);
    EXPECT_EQ(c.OnServerData(nullptr, 4, &consumed), 6);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(c.State(), 1u);
    EXPECT_EQ(c.OnServerData(nullptr, 0, &consumed), 1);
}

// Bytes behind a finished response wait in the buffer, here the 24 of the CAPABILITY line, and are
// parsed on a later call. A caller should therefore try an empty call before blocking on its
// socket.
TEST(ZIMAPClientTest, OneResponsePerCall) {
    ZIMAPClient c;
    EXPECT_EQ(Feed(c, "* OK hi\r\n* CAPABILITY IMAP4rev1\r\n"), 2);
    EXPECT_EQ(c.BufferedLength(), 24u);
    c.Command("CAPABILITY", nullptr);
    // The waiting CAPABILITY line counts for this command. The A002 line arrives before that tag
    // exists, which is harmless: it is not matched until the call after NOOP is built.
    EXPECT_EQ(Feed(c, "A001 OK done\r\nA002 OK next\r\n"), 3);
    EXPECT_EQ(c.UntaggedCount(), 1);
    c.Command("NOOP", nullptr);
    EXPECT_EQ(c.OnServerData(nullptr, 0, nullptr), 3);
    EXPECT_STREQ(c.StatusText().CStr(), "next");
    EXPECT_EQ(c.UntaggedCount(), 0);
    EXPECT_EQ(c.OnServerData(nullptr, 0, nullptr), 1);
}

// A "+" line is returned as 7 while AUTHENTICATE or APPEND is pending, with its text as the
// status. It does not complete the command: the tag stays open through several rounds, until the
// A001 line moves the state to 2.
TEST(ZIMAPClientTest, ContinuationsWhileAuthenticateOrAppendIsPending) {
    ZIMAPClient c;
    Greet(c);
    c.Authenticate("CRAM-MD5", nullptr);
    EXPECT_EQ(Feed(c, "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2U+\r\n"), 7);
    EXPECT_STREQ(c.StatusText().CStr(), "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2U+");
    EXPECT_EQ(c.State(), 1u);
    EXPECT_EQ(Str(c.ContinuationLine("dGlt")), "dGlt\r\n");
    EXPECT_EQ(Feed(c, "+\r\n"), 7);
    EXPECT_STREQ(c.StatusText().CStr(), "");
    EXPECT_EQ(Feed(c, "A001 OK authenticated\r\n"), 3);
    EXPECT_EQ(c.State(), 2u);

    c.Append("Sent", "\\Seen", 5);
    // Untagged lines ahead of the "+" are delivered together with the continuation.
    EXPECT_EQ(Feed(c, "* 3 EXISTS\r\n+ Ready for literal data\r\n"), 7);
    EXPECT_STREQ(c.StatusText().CStr(), "Ready for literal data");
    EXPECT_EQ(c.UntaggedCount(), 1);
    EXPECT_EQ(Feed(c, "A002 OK [APPENDUID 1 4] done\r\n"), 3);

    // Other commands skip continuation lines.
    c.Command("NOOP", nullptr);
    EXPECT_EQ(Feed(c, "+ stray\r\nA003 OK done\r\n"), 3);
    EXPECT_STREQ(c.StatusText().CStr(), "done");

    ZIMAPClient refused;
    Greet(refused);
    refused.Authenticate("PLAIN", "AHUAcA==");
    EXPECT_EQ(Feed(refused, "A001 NO [AUTHENTICATIONFAILED] nope\r\n"), 4);
    EXPECT_EQ(refused.State(), 1u);
}

// After STARTTLS the caller must drop what is still buffered before the handshake. Those 33 bytes
// came in plain text and would otherwise be read as part of the first answer under TLS, here that
// of CAPABILITY.
TEST(ZIMAPClientTest, BufferedBytesCanBeDropped) {
    ZIMAPClient c;
    Greet(c);
    c.Command("STARTTLS", nullptr);
    EXPECT_EQ(Feed(c, "A001 OK Begin TLS\r\n* injected before the handshake\r\n"), 3);
    EXPECT_EQ(c.BufferedLength(), 33u);
    c.DiscardBuffered();
    EXPECT_EQ(c.BufferedLength(), 0u);
    EXPECT_EQ(c.OnServerData(nullptr, 0, nullptr), 1);
    c.Command("CAPABILITY", nullptr);
    EXPECT_EQ(Feed(c, "* CAPABILITY IMAP4rev1\r\nA002 OK done\r\n"), 3);
    EXPECT_STREQ(c.UntaggedLine(0).CStr(), "CAPABILITY IMAP4rev1");
}

TEST(ZIMAPClientTest, MoveAssignAndSwap) {
    ZIMAPClient a, b;
    Greet(a, true);
    a.Command("NOOP", nullptr);
    // Leaves 9 bytes of an unfinished line, so the move has to carry the receive buffer as well as
    // state and tag. The source goes back to a new client waiting for a greeting.
    Feed(a, "* partial");
    ZIMAPClient::MoveAssign(b, a);
    EXPECT_EQ(b.State(), 2u);
    EXPECT_STREQ(b.LastTag().CStr(), "A002");
    EXPECT_EQ(b.BufferedLength(), 9u);
    EXPECT_EQ(a.State(), 0u);
    EXPECT_EQ(a.TagCounter(), 0u);
    EXPECT_EQ(a.BufferedLength(), 0u);
    EXPECT_EQ(Feed(b, " line\r\nA002 OK done\r\n"), 3);
    EXPECT_STREQ(b.UntaggedLine(0).CStr(), "partial line");
    // Moving a client onto itself must not reset it.
    ZIMAPClient::MoveAssign(b, b);
    EXPECT_EQ(b.State(), 2u);

    ZIMAPClient::Swap(a, b);
    EXPECT_EQ(a.State(), 2u);
    EXPECT_EQ(b.State(), 0u);
    EXPECT_STREQ(a.UntaggedLine(0).CStr(), "partial line");
    // The client emptied by the move can start a new session.
    EXPECT_EQ(Feed(b, "* OK again\r\n"), 2);
}

// A null tag becomes A1, whereas an empty tag, or one with a space or control character, is
// refused. User and password are required; the last argument may be null.
TEST(ZIMAPClientTest, AuthenticatePlainLine) {
    EXPECT_EQ(Str(ZIMAPBuildAuthenticatePlain(nullptr, "tim", "tanstaaftanstaaf", nullptr)),
              "A1 AUTHENTICATE PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n");
    EXPECT_EQ(Str(ZIMAPBuildAuthenticatePlain("A01", "Kurt", "xipj3plmq", "Ursel")),
              "A01 AUTHENTICATE PLAIN VXJzZWwAS3VydAB4aXBqM3BsbXE=\r\n");
    const char* badTags[] = {"", "A 1", "A\r1", "\x7f"};
    for (const char* tag : badTags)
        EXPECT_TRUE(ZIMAPBuildAuthenticatePlain(tag, "u", "p", nullptr).IsNull()) << tag;
    EXPECT_TRUE(ZIMAPBuildAuthenticatePlain("A1", nullptr, "p", nullptr).IsNull());
    EXPECT_TRUE(ZIMAPBuildAuthenticatePlain("A1", "u", nullptr, nullptr).IsNull());
}

} // namespace
