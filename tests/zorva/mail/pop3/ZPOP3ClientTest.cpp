/*
 * Feeds made-up server bytes to the client engine in memory and checks the result number, the
 * state, the status text and the body. A command builder returns the bytes to send and sets the
 * pending command, which decides how OnServerData reads the next reply. Results here are 1 for
 * more input needed, 2 greeting, 3 positive, 4 -ERR, 5 multi-line, 6 failure and 7 continuation.
 * States are 0 before the greeting, 1 authorization, 2 transaction, 3 after QUIT and 4 for a
 * failed engine. A call yields at most one reply and holds the rest.
 */
#include "ZPOP3Client.h"

#include <gtest/gtest.h>
#include <string>

#include "Pop3Support.h"
#include "ZSASL.h"

namespace {

using pop3test::Bytes;
using pop3test::Str;

int Feed(ZPOP3Client& c, const std::string& text, int* consumed = nullptr) {
    int taken = 0;
    int r = c.OnServerData(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), &taken);
    if (consumed) *consumed = taken;
    return r;
}

// Passes no new bytes, so a reply it returns comes from what the engine already holds.
int Again(ZPOP3Client& c) {
    int taken = 0;
    return c.OnServerData(nullptr, 0, &taken);
}

TEST(ZPOP3ClientTest, Greetings) {
    // One space after the keyword is dropped and a second one kept, so "+OK  two spaces" gives "
    // two spaces". The keyword must be in upper case, and a line ends at CR LF, which is why the
    // bare LF stays in the status.
    struct Row {
        const char* line;
        int result;
        uint32_t state;
        const char* status;
    } rows[] = {
        {"+OK POP3 ready\r\n", 2, 1, "POP3 ready"},
        {"+OK\r\n", 2, 1, ""},
        {"+OKready\r\n", 2, 1, "ready"},
        {"+OK  two spaces\r\n", 2, 1, " two spaces"},
        {"-ERR go away\r\n", 4, 4, "go away"},
        {"-ERRgone\r\n", 4, 4, "gone"},
        {"+ok lower\r\n", 6, 4, ""},
        {"* OK imap\r\n", 6, 4, ""},
        {"\r\n", 6, 4, ""},
        {"+OK bare\nLF\r\n", 2, 1, "bare\nLF"},
    };
    for (const Row& row : rows) {
        ZPOP3Client c;
        EXPECT_EQ(Feed(c, row.line), row.result) << row.line;
        EXPECT_EQ(c.State(), row.state) << row.line;
        EXPECT_STREQ(c.StatusText().CStr(), row.status) << row.line;
        // State 4 is final: even an empty read gives 6 there, while a greeted engine just waits
        // for more.
        EXPECT_EQ(c.OnServerData(nullptr, 0, nullptr), row.state == 4 ? 6 : 1);
    }
}

TEST(ZPOP3ClientTest, BuildersAndTheirStates) {
    ZPOP3Client c;
    EXPECT_TRUE(c.User("u").IsNull()); // before the greeting
    EXPECT_TRUE(c.Quit().IsNull());
    // The greeting opens state 1, where CAPA and the login commands are built but mailbox commands
    // still give null.
    Feed(c, "+OK\r\n");
    EXPECT_TRUE(c.Stat().IsNull());
    EXPECT_TRUE(c.Retr(1).IsNull());
    EXPECT_TRUE(c.Uidl().IsNull());
    EXPECT_EQ(Str(c.Capa()), "CAPA\r\n");
    EXPECT_TRUE(c.ExpectsMultiLine());
    EXPECT_EQ(Str(c.User("alice")), "USER alice\r\n");
    EXPECT_EQ(c.Pending(), ZPOP3Client::kPendingUser);
    EXPECT_FALSE(c.ExpectsMultiLine());
    EXPECT_EQ(Str(c.User(nullptr)), "USER \r\n");
    EXPECT_EQ(Str(c.Pass("p w")), "PASS p w\r\n");
    // A null initial response leaves the argument out; an empty one is sent as "=", so the server
    // can tell the two apart.
    EXPECT_EQ(Str(c.Auth("PLAIN", nullptr)), "AUTH PLAIN\r\n");
    EXPECT_EQ(Str(c.Auth("PLAIN", "")), "AUTH PLAIN =\r\n");
    EXPECT_EQ(Str(c.Auth("XOAUTH2", "dG9r")), "AUTH XOAUTH2 dG9r\r\n");
    EXPECT_EQ(c.Pending(), ZPOP3Client::kPendingAuth);
    // A continuation is part of the running AUTH, so it must not replace the pending command that
    // decides how the next line is read.
    EXPECT_EQ(Str(c.ContinuationLine("*")), "*\r\n");
    EXPECT_EQ(c.Pending(), ZPOP3Client::kPendingAuth);
    ZPOP3Client t;
    pop3test::LogIn(t);
    ASSERT_EQ(t.State(), 2u);
    // Braced initializers run in order, so the rows issue these commands one after another on t
    // with no reply in between. Numbers are written as given, without a range check: -1 goes out
    // as "RETR -1".
    struct Row {
        ZBytes line;
        const char* text;
        uint32_t pending;
        bool multi;
    } rows[] = {
        {t.Stat(), "STAT\r\n", 3, false},
        {t.List(), "LIST\r\n", 4, true},
        {t.Retr(7), "RETR 7\r\n", 5, true},
        {t.Retr(-1), "RETR -1\r\n", 5, true},
        {t.Top(3, 0), "TOP 3 0\r\n", 12, true},
        {t.Dele(2147483647), "DELE 2147483647\r\n", 6, false},
        {t.Uidl(), "UIDL\r\n", 8, true},
        {t.Capa(), "CAPA\r\n", 7, true},
        {t.Quit(), "QUIT\r\n", 11, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Str(row.line), row.text);
    EXPECT_TRUE(t.User("u").IsNull());
    EXPECT_TRUE(t.Auth("PLAIN", nullptr).IsNull());
}

// Each row is refused and leaves the pending command as it was.
TEST(ZPOP3ClientTest, RefusedBuildersChangeNothing) {
    std::string longest(292, 'n'); // "USER " + 292 + CR LF = 299 bytes
    ZPOP3Client c;
    Feed(c, "+OK\r\n");
    // 299 bytes is the longest line accepted; one more letter makes 300 and is refused below. PASS
    // has the same length as USER and so the same limit.
    EXPECT_EQ(c.User(longest.c_str()).Size(), 299);
    EXPECT_EQ(c.Pass(longest.c_str()).Size(), 299);
    // Sets a pending command that differs from those of the refused builders, so a change by one
    // of them would show.
    c.Capa();
    std::string tooLong = longest + "n";
    std::string sasl(8191, 'x');
    // A CR or LF inside an argument would end the command early and start a second one. A
    // mechanism that is null, empty or holds a space is refused too.
    ZBytes refused[] = {
        c.User(tooLong.c_str()),
        c.Pass(tooLong.c_str()),
        c.User("a\rb"),
        c.User("a\nb"),
        c.Pass("pa\r\nss"),
        c.Auth("PL AIN", "x"),
        c.Auth("", nullptr),
        c.Auth(nullptr, "x"),
        c.Auth("PLAIN", "a\nb"),
        c.Auth("X", sasl.c_str()),
        c.ContinuationLine("a\r"),
        c.ContinuationLine(sasl.c_str()),
    };
    for (const ZBytes& line : refused)
        EXPECT_TRUE(line.IsNull()) << Str(line);
    EXPECT_EQ(c.Pending(), ZPOP3Client::kPendingCapa);
    EXPECT_TRUE(c.ExpectsMultiLine());
    // 8189 characters and CR LF make 8191 bytes, which still pass; the 8191 characters refused
    // above would have made 8193.
    EXPECT_EQ(c.ContinuationLine(std::string(8189, 'x').c_str()).Size(), 8191);
}

TEST(ZPOP3ClientTest, SingleLineRepliesAndTheStates) {
    ZPOP3Client c;
    Feed(c, "+OK\r\n");
    c.User("alice");
    // The +OK to USER leaves the state at 1; it is the one to PASS that opens the transaction
    // state.
    EXPECT_EQ(Feed(c, "+OK send PASS\r\n"), 3);
    EXPECT_EQ(c.State(), 1u);
    c.Pass("wrong");
    EXPECT_EQ(Feed(c, "-ERR [AUTH] Authentication failed.\r\n"), 4);
    EXPECT_STREQ(c.StatusText().CStr(), "[AUTH] Authentication failed.");
    EXPECT_FALSE(c.LastReplyPositive());
    EXPECT_EQ(c.State(), 1u);
    // A refused PASS keeps the engine in state 1, so another can be sent without a new USER.
    c.Pass("right");
    EXPECT_EQ(Feed(c, "+OK Logged in.\r\n"), 3);
    EXPECT_EQ(c.State(), 2u);
    EXPECT_TRUE(c.LastReplyPositive());
    c.Stat();
    EXPECT_EQ(Feed(c, "+OK 2 320\r\n"), 3);
    EXPECT_STREQ(c.StatusText().CStr(), "2 320");
    c.Retr(9);
    // An -ERR ends the reply at its status line even for RETR; waiting for a "." line here would
    // hang the caller.
    EXPECT_EQ(Feed(c, "-ERR There's no message 9.\r\n"), 4);
    EXPECT_EQ(c.Body().Size(), 0);
    c.List();
    EXPECT_EQ(Feed(c, "-ERR nope\r\n"), 4); // a -ERR to LIST has no body
    c.Quit();
    EXPECT_EQ(Feed(c, "+OK Logging out.\r\n+OK more"), 3);
    EXPECT_EQ(c.State(), 3u);
    // After the +OK to QUIT the session is over and further input gives 0, not an error.
    EXPECT_EQ(Feed(c, "+OK\r\n"), 0);
}

TEST(ZPOP3ClientTest, QuitInAuthorizationAndAMalformedReply) {
    ZPOP3Client c;
    Feed(c, "+OK\r\n");
    c.Quit();
    EXPECT_EQ(Feed(c, "+OK bye\r\n"), 3);
    EXPECT_EQ(c.State(), 3u);
    ZPOP3Client d;
    pop3test::LogIn(d);
    d.Stat();
    // Without the leading "+" this is no status line. The engine fails for good, so the
    // well-formed line after it gives 6 as well.
    EXPECT_EQ(Feed(d, "OK 1 2\r\n"), 6);
    EXPECT_EQ(d.State(), 4u);
    EXPECT_EQ(Feed(d, "+OK\r\n"), 6);
}

// Bodies as the client returns them: the dot of a stuffed line goes, the
// line "." ends the body, a bare LF is text.
TEST(ZPOP3ClientTest, MultiLineBodies) {
    // A dot counts as stuffed just at the start of the body or after CR LF, so one after a bare CR
    // or LF stays. The line "..." loses one dot and becomes "..", and ". " is a stuffed line
    // holding a space, not the end. What follows the final "." line belongs to the next reply.
    struct Row {
        const char* reply;
        const char* status;
        const char* body;
    } rows[] = {
        {"+OK 0 octets\r\n.\r\n", "0 octets", ""},
        {"+OK\r\n\r\n.\r\n", "", "\r\n"},
        {"+OK\r\n..\r\n.\r\n", "", ".\r\n"},
        {"+OK\r\n...\r\n.x\r\n.\r\n", "", "..\r\nx\r\n"},
        {"+OK\r\na\n.\r\n.\r\n", "", "a\n.\r\n"},
        {"+OK\r\na\r.\r\n.\r\n", "", "a\r.\r\n"},
        {"+OK\r\n.\rb\r\n.\r\n", "", "\rb\r\n"},
        {"+OK\r\n.\nb\r\n.\r\n", "", "\nb\r\n"},
        {"+OK\r\n. \r\n.\r\n", "", " \r\n"},
        {"+OK\r\nx\r\n\r\n.\r\n", "", "x\r\n\r\n"},
        {"+OK\r\nno dot line\r\n..\r\n.\r\n+OK next", "", "no dot line\r\n.\r\n"},
        // Announced sizes: the lines move into the body's block as they come.
        {"+OK 14 octets\r\nab\r\n..c\r\n\r\nd\ne\r\n.\r\n", "14 octets",
         "ab\r\n.c\r\n\r\nd\ne\r\n"},
        {"+OK 9 octets\r\n.\r\n", "9 octets", ""},
        {"+OK 2 octets\r\na longer body\r\n..\r\nthan said\r\n.\r\n+OK next", "2 octets",
         "a longer body\r\n.\r\nthan said\r\n"},
        {"+OK 6\r\n.\r.\r\n.\n\r\n.\r\n", "6", "\r.\r\n\n\r\n"},
    };
    for (const Row& row : rows) {
        ZPOP3Client c;
        pop3test::LogIn(c);
        c.Retr(1);
        EXPECT_EQ(Feed(c, row.reply), 5) << row.reply;
        EXPECT_STREQ(c.StatusText().CStr(), row.status) << row.reply;
        EXPECT_EQ(Str(c.Body()), row.body) << row.reply;
        // The checks above fix the outcome of the uncut reply, which this call then uses as its
        // reference.
        EXPECT_EQ(pop3test::CheckEverySplit(row.reply), "") << row.reply;
    }
}

TEST(ZPOP3ClientTest, OneReplyPerCall) {
    ZPOP3Client c;
    int consumed = 0;
    EXPECT_EQ(Feed(c, "+OK hi\r\n+OK a\r\n+OK b\r\n.\r\n", &consumed), 2);
    // All 25 bytes (8 + 7 + 7 + 3) are taken at once though only the greeting is returned; the
    // other two replies wait inside the engine.
    EXPECT_EQ(consumed, 25);
    c.User("u");
    EXPECT_EQ(Again(c), 3);
    EXPECT_STREQ(c.StatusText().CStr(), "a");
    c.Capa();
    // The held bytes are read as multi-line because CAPA is pending by now: "b" is the status and
    // the "." line ends an empty body.
    EXPECT_EQ(Again(c), 5);
    EXPECT_STREQ(c.StatusText().CStr(), "b");
    EXPECT_EQ(c.Body().Size(), 0);
    EXPECT_EQ(c.BufferedLength(), 0u);
    EXPECT_EQ(Again(c), 1);
}

// A multi-line reply is read as one only for the command that expects it;
// a command issued after bytes arrived decides how they are read.
TEST(ZPOP3ClientTest, TheCommandDecidesHowBufferedBytesAreRead) {
    ZPOP3Client c;
    pop3test::LogIn(c);
    c.Stat();
    EXPECT_EQ(Feed(c, "+OK 1 5\r\nx"), 3);
    c.Dele(1);
    EXPECT_EQ(Feed(c, "\r\n.\r\n"), 6); // "x" is no status line
    ZPOP3Client d;
    pop3test::LogIn(d);
    d.Stat();
    EXPECT_EQ(Feed(d, "+OK\r\nline\r\n"), 3);
    d.List();
    // "+OK" has no line end yet, so the 6 can come only from the held line, which is read first.
    EXPECT_EQ(Feed(d, "+OK"), 6); // "line" is no status line either
}

TEST(ZPOP3ClientTest, AuthChallengesAreContinuations) {
    ZPOP3Client c;
    Feed(c, "+OK\r\n");
    ZString user = ZSASL::LoginResponse("alice");
    ASSERT_EQ(Str(c.Auth("LOGIN", nullptr)), "AUTH LOGIN\r\n");
    EXPECT_EQ(Feed(c, "+ VXNlcm5hbWU6\r\n"), 7);
    EXPECT_STREQ(c.StatusText().CStr(), "VXNlcm5hbWU6");
    EXPECT_EQ(Str(c.ContinuationLine(user.CStr())), "YWxpY2U=\r\n");
    // A "+" with nothing after it is still a challenge, with an empty text.
    EXPECT_EQ(Feed(c, "+\r\n"), 7);
    EXPECT_STREQ(c.StatusText().CStr(), "");
    EXPECT_EQ(c.State(), 1u);
    EXPECT_EQ(Feed(c, "+OK Logged in.\r\n"), 3);
    EXPECT_EQ(c.State(), 2u);
    // Outside AUTH a "+" line is malformed.
    ZPOP3Client d;
    Feed(d, "+OK\r\n");
    d.User("u");
    EXPECT_EQ(Feed(d, "+ abc\r\n"), 6);
    // A refused AUTH leaves the engine in the authorization state.
    ZPOP3Client e;
    Feed(e, "+OK\r\n");
    e.Auth("PLAIN", "AGEAYg==");
    EXPECT_EQ(Feed(e, "-ERR [AUTH] Authentication failed.\r\n"), 4);
    EXPECT_EQ(e.State(), 1u);
    EXPECT_EQ(Feed(e, "+ x\r\n"), 7); // AUTH is still the last command
}

TEST(ZPOP3ClientTest, XOAuth2CommandLine) {
    ZString response = ZSASL::Xoauth2Response("a@b.c", "tok");
    EXPECT_EQ(Str(ZBuildAuthXoauth2Command("a@b.c", "tok")),
              std::string("AUTH XOAUTH2 ") + response.CStr() + "\r\n");
    // Either argument being null gives a null line and not a command with a gap.
    EXPECT_TRUE(ZBuildAuthXoauth2Command(nullptr, "tok").IsNull());
    EXPECT_TRUE(ZBuildAuthXoauth2Command("a@b.c", nullptr).IsNull());
}

TEST(ZPOP3ClientTest, ReceiveCapAndRefusedInput) {
    ZPOP3Client c;
    // A null pointer with a length, or a negative length, is refused without failing the engine:
    // the state stays 0 and the login below works.
    EXPECT_EQ(c.OnServerData(nullptr, 5, nullptr), 6);
    EXPECT_EQ(c.OnServerData(reinterpret_cast<const uint8_t*>("x"), -1, nullptr), 6);
    EXPECT_EQ(c.State(), 0u);
    pop3test::LogIn(c);
    c.Retr(1);
    std::string head = "+OK\r\n";
    // Leaves room for just the three bytes "\r\n.", the start of an end line, so the cap is
    // reached while the reply is still incomplete.
    std::string body(ZPOP3Client::kReceiveCap - head.size() - 3, 'x');
    int consumed = 0;
    EXPECT_EQ(Feed(c, head + body, &consumed), 1);
    EXPECT_EQ(consumed, int(head.size() + body.size()));
    EXPECT_EQ(Feed(c, "\r\n."), 1); // exactly 64 MiB held
    EXPECT_EQ(Feed(c, "\r", &consumed), 6);
    // The byte over the cap is not taken, and the engine fails.
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(c.State(), 4u);
}

// With an announced size the lines already moved into the body count
// against the cap as if they were still held.
TEST(ZPOP3ClientTest, ReceiveCapWhileLinesMoveOut) {
    ZPOP3Client c;
    pop3test::LogIn(c);
    c.Retr(1);
    const std::string head = "+OK 1000 octets\r\n", line = std::string(1022, 'x') + "\r\n";
    const size_t cap = ZPOP3Client::kReceiveCap;
    // Each line is 1024 bytes and the head 17, so 65535 lines fit. Holding back 3 bytes for
    // "\r\n." and 100 more leaves a last run without a line end, here 1004 bytes.
    const size_t lines = (cap - head.size() - 3 - 100) / line.size();
    std::string piece = head;
    for (size_t i = 0; i < lines; i++) {
        piece += line;
        // Feeding about 16 KiB at a time lets finished lines leave the buffer between calls; one
        // huge piece would not show that.
        if (piece.size() >= 16384) {
            ASSERT_EQ(Feed(c, piece), 1);
            piece.clear();
        }
    }
    piece += std::string(cap - head.size() - lines * line.size() - 3, 'y');
    ASSERT_EQ(Feed(c, piece), 1);
    EXPECT_LT(c.BufferedLength(), 32768u); // the lines went on
    EXPECT_EQ(Feed(c, "\r\n."), 1);        // exactly 64 MiB received
    int consumed = -1;
    // Refused although the buffer is nearly empty, since the count covers all bytes received for
    // this reply.
    EXPECT_EQ(Feed(c, "\r", &consumed), 6);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(c.State(), 4u);
}

TEST(ZPOP3ClientTest, AnnouncedSizesOnlyReserveRoom) {
    const char* replies[] = {"+OK 99999999999999 octets\r\nab\r\n.\r\n",
                             "+OK 67108864 octets\r\nab\r\n.\r\n", "+OK 3 octets\r\nab\r\n.\r\n"};
    for (const char* reply : replies) {
        // Offset 20 falls inside the first status line, between CR and LF of the second, and
        // before the very last LF of the third. The announced size, too large or too small, must
        // not change the body.
        EXPECT_EQ(pop3test::FeedRetr(reply, {20}).body, "ab\r\n") << reply;
        EXPECT_EQ(pop3test::FeedRetr(reply, {}).body, "ab\r\n") << reply;
    }
}

TEST(ZPOP3ClientTest, DiscardBufferedDropsWhatCameBeforeTheUpgrade) {
    ZPOP3Client c;
    // Both lines arrive in one read; the greeting is returned and the 14 bytes of the second line
    // stay held.
    Feed(c, "+OK\r\n+OK injected\r\n");
    EXPECT_EQ(c.BufferedLength(), 14u);
    c.DiscardBuffered();
    EXPECT_EQ(c.BufferedLength(), 0u);
    c.User("u");
    // Had the bytes been kept, they would now pass for the reply to USER. The state survives the
    // discard, so USER is still accepted.
    EXPECT_EQ(Again(c), 1);
    EXPECT_EQ(Feed(c, "+OK real\r\n"), 3);
    EXPECT_STREQ(c.StatusText().CStr(), "real");
}

TEST(ZPOP3ClientTest, ABodyInProgressMovesAndIsDiscarded) {
    ZPOP3Client a, b;
    pop3test::LogIn(a);
    a.Retr(1);
    // Stops in the middle of a stuffed line, so the move has to carry the finished line, the
    // partial one and the place in the reply.
    EXPECT_EQ(Feed(a, "+OK 16 octets\r\nline one\r\n..hal"), 1);
    ZPOP3Client::MoveAssign(b, a);
    EXPECT_EQ(a.State(), 0u);
    EXPECT_EQ(Feed(b, "f\r\n.\r\n"), 5);
    EXPECT_EQ(Str(b.Body()), "line one\r\n.half\r\n");
    EXPECT_STREQ(b.StatusText().CStr(), "16 octets");
    // Lines that came before a discard never reach a later body.
    ZPOP3Client c;
    pop3test::LogIn(c);
    c.Retr(1);
    EXPECT_EQ(Feed(c, "+OK 99 octets\r\nold line\r\nold"), 1);
    // RETR stays pending, so the next reply is read as multi-line without a new command.
    c.DiscardBuffered();
    EXPECT_EQ(c.BufferedLength(), 0u);
    EXPECT_EQ(Feed(c, "+OK 4 octets\r\nab\r\n.\r\n"), 5);
    EXPECT_EQ(Str(c.Body()), "ab\r\n");
    EXPECT_STREQ(c.StatusText().CStr(), "4 octets");
}

TEST(ZPOP3ClientTest, MoveAssignAndSwap) {
    ZPOP3Client a, b;
    pop3test::LogIn(a);
    a.Retr(1);
    Feed(a, "+OK\r\nhalf");
    ZPOP3Client::MoveAssign(b, a);
    EXPECT_EQ(a.State(), 0u);
    EXPECT_EQ(a.BufferedLength(), 0u);
    EXPECT_EQ(b.State(), 2u);
    EXPECT_EQ(Feed(b, "\r\n.\r\n"), 5);
    EXPECT_EQ(Str(b.Body()), "half\r\n");
    // Moving an engine onto itself must not reset it the way a moved-from source is reset.
    ZPOP3Client::MoveAssign(b, b);
    EXPECT_EQ(b.State(), 2u);
    // a was reset to state 0 by the move, so the swap gives it the session and body and hands the
    // fresh state to b.
    ZPOP3Client::Swap(a, b);
    EXPECT_EQ(a.State(), 2u);
    EXPECT_EQ(Str(a.Body()), "half\r\n");
    EXPECT_EQ(b.State(), 0u);
}

} // namespace
