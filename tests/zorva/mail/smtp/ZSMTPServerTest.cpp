/*
 * Drives the SMTP server engine with client bytes and checks its replies, its state number and the
 * message it stores. Most tests call the engine directly through Send, where one call may hold
 * several commands, half a line or a piece of message data. Each session has to begin with
 * Greeting, because input given in state 0 is refused. The last two tests put the same engine
 * behind a loopback port and let swaks and Python's smtplib talk to it through RunClient, so the
 * dot handling is also checked against independent clients.
 */
#include "ZSMTPServer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "SmtpSupport.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"

namespace {

using smtptest::Bytes;
using smtptest::Str;

// The output buffer starts out holding "stale", so a row that expects no replies passes only if
// the engine replaces or clears the buffer instead of appending to it or leaving it alone.
bool Send(ZSMTPServer& s, const std::string& bytes, std::string* replies) {
    ZBytes out = Bytes("stale");
    bool ok =
        s.OnClientData(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), &out);
    *replies = Str(out);
    return ok;
}

// Inputs in order to one engine; each row: the result, the replies and the
// state after it.
TEST(ZSMTPServerTest, InputsAndReplies) {
    struct Row {
        std::string input;
        bool ok;
        std::string replies;
        int state;
    } rows[] = {
        {"EHLO x\r\n", false, "", 0}, // before the greeting
        {"", false, "", 1},
        {"MAIL FROM:<a@b.c>\r\n", true, "503 bad sequence\r\n", 1},
        {"RSET\r\n", true, "250 OK\r\n", 1},
        {"helo client.test\r\n", true, "250 smtp.test\r\n", 2},
        {"RCPT TO:<x@y.z>\r\n", true, "503 bad sequence\r\n", 2},
        {"DATA\r\n", true, "503 need RCPT\r\n", 2},
        {"mail from:<a@b.c> SIZE=10 BODY=8BITMIME\r\n", true, "250 OK\r\n", 3},
        {"MAIL FROM:<d@e.f>\r\n", true, "503 bad sequence\r\n", 3},
        {"DATA\r\n", true, "503 need RCPT\r\n", 3},
        {"RCPT TO:<x@y.z>\r\nRCPT TO:y@z NOTIFY=NEVER\r\n", true, "250 OK\r\n250 OK\r\n", 4},
        {"VRFY x\r\nNOOP\r\n", true, "502 command not implemented\r\n250 OK\r\n", 4},
        {"DATA\r\n", true, "354 start mail input; end with <CRLF>.<CRLF>\r\n", 5},
        {"Subject: s\r\n\r\n..one\r\n", true, "", 5},
        {"QUIT\r\n.", true, "", 5}, // data, not a command
        {"x\r\n.\r\nRSET\r\nMAIL FROM:<>\r\n", true, "250 OK\r\n250 OK\r\n250 OK\r\n", 3},
        {"\r\n", true, "500 syntax error\r\n", 3},
        {"   \r\nNOOP\r\n", true, "500 syntax error\r\n", 3},
        {"NOOP", true, "500 syntax error\r\n", 3},
        {"\r\nNOOP\r\n", true, "500 syntax error\r\n250 OK\r\n", 3},
        {"EHLO again\r\n", true, "250 smtp.test\r\n", 2},
        {"QUIT\r\nNOOP\r\n", true, "221 bye\r\n", 6},
        {"NOOP\r\n", false, "", 6},
    };
    // A single engine lives through all rows, so each row depends on the state left by the one
    // before. The checks below pick rows by index (1, 11 and 15); a row added or removed above
    // them means those numbers must move too.
    ZSMTPServer s;
    s.SetDomain("smtp.test");
    // The null call comes second on purpose: the greeting still says smtp.test, so null leaves the
    // earlier domain in place.
    s.SetDomain(nullptr);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const Row& row = rows[i];
        // Row 1 has no input and stands for the greeting step, which takes the engine from state 0
        // to state 1.
        if (i == 1) {
            EXPECT_EQ(Str(s.Greeting()), "220 smtp.test\r\n");
        }
        std::string replies;
        if (!row.input.empty()) {
            EXPECT_EQ(Send(s, row.input, &replies), row.ok) << row.input;
        }
        EXPECT_EQ(replies, row.replies) << row.input;
        EXPECT_EQ(s.State(), row.state) << row.input;
        // Row 14 ended in a lone "." and row 15 starts with "x", so the line ".x" is split over
        // two calls and loses its dot. The stored message outlives the RSET and the new MAIL in
        // the same input, while Sender already shows the empty address of that new MAIL.
        if (i == 15) {
            EXPECT_TRUE(s.MessageReceived());
            EXPECT_EQ(Str(s.Message()), "Subject: s\r\n\r\n.one\r\nQUIT\r\nx\r\n");
            EXPECT_STREQ(s.Sender().CStr(), "");
        }
        if (i == 11) {
            EXPECT_STREQ(s.Recipient(0).CStr(), "x@y.z");
            EXPECT_STREQ(s.Recipient(1).CStr(), "y@z NOTIFY=NEVER");
            EXPECT_STREQ(s.Sender().CStr(), "a@b.c");
        }
    }
    EXPECT_FALSE(s.MessageReceived()); // cleared by the EHLO
    // After QUIT the engine is in state 6 and has no greeting to give.
    EXPECT_TRUE(s.Greeting().IsNull());
}

// Each row opens a new session up to DATA and then feeds its pieces one call at a time. The
// terminator must be found however it is split: "a\r\n", ".", "\r", "\n" gives the message "a\r\n"
// and one 250 on the last piece. In ".\rb" the CR looks like the start of a terminator but is not
// one, so only the dot is dropped and the CR is kept.
TEST(ZSMTPServerTest, DataEdges) {
    struct Row {
        std::vector<std::string> pieces; // after DATA; only the last gets the 250
        std::string message;
        std::string after; // replies to what followed the terminator
    } rows[] = {
        {{".\r\n"}, "", ""},
        {{"\r\n.\r\n"}, "\r\n", ""},
        {{"..\r\n.\r\n"}, ".\r\n", ""},
        {{"a\r\n", ".", "\r", "\n"}, "a\r\n", ""},
        {{"a\r", "\n.", "\r\nNOOP\r\n"}, "a\r\n", "250 OK\r\n"},
        {{"l1\r\n.\r\nl2\r\n.\r\n"},
         "l1\r\n",
         "502 command not implemented\r\n502 command not implemented\r\n"},
        {{".\r\n.\r\n"}, "", "502 command not implemented\r\n"},
        {{"x\n.y\r\n.\r\n"}, "x\ny\r\n", ""},
        {{"a\r\n.\rb\r\n.\r\n"}, "a\r\n\rb\r\n", ""},
    };
    for (const Row& row : rows) {
        ZSMTPServer s;
        s.Greeting();
        std::string replies;
        Send(s, "EHLO h\r\nMAIL FROM:<a@b.c>\r\nRCPT TO:<x@y.z>\r\nDATA\r\n", &replies);
        for (size_t i = 0; i < row.pieces.size(); i++) {
            EXPECT_TRUE(Send(s, row.pieces[i], &replies));
            // What follows the terminator in the same call is run as commands, so its replies come
            // right after the 250. In the "l1" row, "l2" and the second "." are each answered with
            // 502.
            bool last = i + 1 == row.pieces.size();
            EXPECT_EQ(replies, last ? "250 OK\r\n" + row.after : "") << row.pieces[i];
        }
        EXPECT_EQ(Str(s.Message()), row.message) << row.pieces[0];
        // State 2 is the one reached after EHLO, so another MAIL can follow without a new EHLO.
        EXPECT_EQ(s.State(), 2);
    }
}

TEST(ZSMTPServerTest, HundredRecipientsThen450) {
    ZSMTPServer s;
    s.Greeting();
    std::string replies;
    Send(s, "EHLO h\r\nMAIL FROM:<a@b.c>\r\n", &replies);
    std::string rcpts;
    // The addresses run from r0 to r100. The first 100 are accepted and r100 is the one refused.
    for (int i = 0; i < 101; i++)
        rcpts += "RCPT TO:<r" + std::to_string(i) + "@y.z>\r\n";
    Send(s, rcpts, &replies);
    // These are the replies to r98, r99 and r100, which pins the limit to exactly 100.
    std::string last = "250 OK\r\n250 OK\r\n450 too many\r\n";
    EXPECT_EQ(replies.substr(replies.size() - last.size()), last);
    EXPECT_EQ(s.RecipientCount(), 100);
    // The refusal keeps the state and the recipients already taken, so the client could still go
    // on to DATA.
    EXPECT_EQ(s.State(), 4);
    EXPECT_STREQ(s.Recipient(99).CStr(), "r99@y.z");
    // An index past the end gives an empty string.
    EXPECT_STREQ(s.Recipient(100).CStr(), "");
}

// Over 64 MiB since DATA: 552 at once, and the rest of that message up to
// its terminator is skipped, never read as commands.
TEST(ZSMTPServerTest, OverSizeDataIsRefusedAndSkipped) {
    ZSMTPServer s;
    s.Greeting();
    std::string replies;
    Send(s, "EHLO h\r\nMAIL FROM:<a@b.c>\r\nRCPT TO:<x@y.z>\r\nDATA\r\n", &replies);
    // Lines of 998 characters plus CR LF make 1000 bytes each. The chunk becomes 16778 lines, or
    // 16,778,000 bytes: three chunks (50,334,000) stay under 64 MiB (67,108,864) and the fourth
    // brings the total to 67,112,000.
    std::string line = std::string(998, 'x') + "\r\n";
    std::string chunk;
    while (chunk.size() < 16u * 1024 * 1024)
        chunk += line;
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(Send(s, chunk, &replies));
        EXPECT_EQ(replies, i < 3 ? "" : "552 Message exceeds fixed size limit\r\n") << i;
    }
    // The state drops back to 2 and the recipients are cleared as soon as the 552 goes out,
    // although the rest of the message is still arriving. State alone therefore does not tell
    // whether input is being skipped.
    EXPECT_EQ(s.State(), 2);
    EXPECT_EQ(s.RecipientCount(), 0);
    EXPECT_TRUE(Send(s, "QUIT\r\nRSET\r\n", &replies)); // still message text
    EXPECT_EQ(replies, "");
    // The terminator is split over two calls here, so skipping has to remember its place in the
    // line between calls. Only the NOOP after it gets a reply.
    EXPECT_TRUE(Send(s, "\r\n.", &replies));
    EXPECT_EQ(replies, "");
    EXPECT_TRUE(Send(s, "\r\nNOOP\r\n", &replies));
    EXPECT_EQ(replies, "250 OK\r\n");
    EXPECT_FALSE(s.MessageReceived());
    // A message of exactly 64 MiB with its terminator line is taken.
    Send(s, "MAIL FROM:<a@b.c>\r\nRCPT TO:<x@y.z>\r\nDATA\r\n", &replies);
    // The three bytes left out are for ".\r\n", which counts toward the limit: kMaxData - 3 + 3 is
    // exactly kMaxData.
    std::string big(ZSMTPServer::kMaxData - 3, 'y');
    // Swaps the last two bytes without changing the length, so that the dot added next stands at
    // the start of a line.
    big.replace(big.size() - 2, 2, "\r\n");
    // The NOOP takes the call past the limit, but it comes after the terminator and is not counted
    // as data.
    EXPECT_TRUE(Send(s, big + ".\r\nNOOP\r\n", &replies));
    EXPECT_EQ(replies, "250 OK\r\n250 OK\r\n");
    EXPECT_EQ(s.Message().Size(), int32_t(big.size()));
}

// The consumed count is in bytes and covers leading blanks and the CR LF, so it is the offset of
// the next command: 19 in the second row, where "RCPT" is left over. Upper-casing touches ASCII
// letters only, so "ï" stays as it is. Without a CR LF or a verb nothing is consumed.
TEST(ZSMTPServerTest, ParseCommand) {
    struct Row {
        const char* line;
        bool ok;
        const char* verb;
        const char* argument;
        int consumed;
    } rows[] = {
        {"NOOP\r\n", true, "NOOP", "", 6},
        {"mail FROM:<a@b.c>\r\nRCPT", true, "MAIL", "FROM:<a@b.c>", 19},
        {" \t ehlo \t host name \t\r\n", true, "EHLO", "host name", 23},
        {"quit", false, "", "", 0},
        {"\r\n", false, "", "", 0},
        {" \t\r\n", false, "", "", 0},
        {"Ünïcode x\r\n", true, "ÜNïCODE", "x", 13},
    };
    for (const Row& row : rows) {
        ZString verb, argument;
        int32_t consumed = 0;
        std::string line = row.line;
        EXPECT_EQ(ZSMTPServer::ParseCommand(reinterpret_cast<const uint8_t*>(line.data()),
                                            int32_t(line.size()), &verb, &argument, &consumed),
                  row.ok)
            << row.line;
        EXPECT_STREQ(verb.CStr(), row.verb) << row.line;
        EXPECT_STREQ(argument.CStr(), row.argument) << row.line;
        EXPECT_EQ(consumed, row.consumed) << row.line;
    }
}

// The text up to the first colon is dropped, then blanks. After "<" the address runs to ">" or to
// the end of the text; without "<" everything left is the address, parameters included. "A:B:<c>"
// gives "B:<c>" because only the first colon counts and "B" then comes before the bracket.
TEST(ZSMTPServerTest, ExtractAddressAndFormatReply) {
    struct Row {
        const char* argument;
        const char* address;
    } rows[] = {
        {"FROM:<a@b.c> SIZE=12", "a@b.c"},
        {"FROM: \t<a@b.c>", "a@b.c"},
        {"FROM:a@b.c SIZE=12", "a@b.c SIZE=12"},
        {"TO:<x@y.z", "x@y.z"},
        {"<x@y.z>", "x@y.z"},
        {"x@y.z", "x@y.z"},
        {"FROM:<>", ""},
        {"", ""},
        {"A:B:<c>", "B:<c>"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(ZSMTPServer::ExtractAddress(ZString::FromCString(row.argument)).CStr(),
                     row.address)
            << row.argument;
    // The flag puts "-" after the code, which in SMTP means that more lines of the same reply
    // follow.
    EXPECT_EQ(Str(ZSMTPServer::FormatReply(250, true, "SIZE")), "250-SIZE\r\n");
    EXPECT_EQ(Str(ZSMTPServer::FormatReply(999, false, nullptr)), "999 \r\n");
    EXPECT_EQ(Str(ZSMTPServer::FormatReply(100, false, "")), "100 \r\n");
    // Codes must have three digits: 100 and 999 pass above, 99 and 1000 give null.
    EXPECT_TRUE(ZSMTPServer::FormatReply(99, false, "x").IsNull());
    EXPECT_TRUE(ZSMTPServer::FormatReply(1000, false, "x").IsNull());
    // A line break in the text would turn one reply into two, so the result is null.
    EXPECT_TRUE(ZSMTPServer::FormatReply(250, false, "a\r\n250 b").IsNull());
}

// Runs a reference client (argv through the shell) against the engine
// served on a loopback port given as {port}.
std::string RunClient(ZSMTPServer& server, std::string command, int* code) {
    ztest::Listener listener;
    std::string error;
    // The caller's code stays as it was, so a caller that starts it at -1 sees a failure and gets
    // the error text as output.
    if (!listener.Listen(&error)) return error;
    std::thread serving([&] { smtptest::Serve(listener, server); });
    // Only the first {port} is replaced, and the command must contain one. The port is known by
    // now because the listener is already open.
    command.replace(command.find("{port}"), 6, std::to_string(listener.Port()));
    std::string out = ztest::RunCommand(command, "", code);
    // The engine is used on the serving thread, so callers may read its state only after this
    // join.
    serving.join();
    return out;
}

TEST(ZSMTPServerTest, SwaksSubmitsToTheEngine) {
    std::string dir = ztest::MakeTempDir("swaks");
    ASSERT_FALSE(dir.empty());
    // swaks sends the file and then CR LF "." CR LF: a file without a final
    // line end arrives as a message with one.
    std::string message = "Subject: via swaks\r\n\r\n.leading dot\r\n..two\r\n.\r\nend";
    std::ofstream(dir + "/m.eml", std::ios::binary) << message;
    ZSMTPServer server;
    server.SetDomain("smtp.test");
    int code = -1;
    std::string out = RunClient(server,
                                "swaks --server 127.0.0.1:{port} --helo swaks.test --from "
                                "me@b.c --to one@y.z,two@y.z --data @" +
                                    dir + "/m.eml 2>&1",
                                &code);
    ztest::RemoveTree(dir);
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(server.MessageReceived()) << out;
    EXPECT_EQ(Str(server.Message()), message + "\r\n");
    EXPECT_STREQ(server.HeloName().CStr(), "swaks.test");
    EXPECT_STREQ(server.Sender().CStr(), "me@b.c");
    EXPECT_EQ(server.RecipientCount(), 2);
    // The closed state shows that swaks ended the session with QUIT and did not just drop the
    // connection.
    EXPECT_EQ(server.State(), ZSMTPServer::kClosed);
}

TEST(ZSMTPServerTest, SmtplibSendsEveryStuffingCase) {
    for (const std::string& m : smtptest::StuffingCases()) {
        ZSMTPServer server;
        // Hex carries CR, LF, dots and quotes through the shell and the Python literal without any
        // escaping.
        std::string hex = ztest::ToHex(reinterpret_cast<const uint8_t*>(m.data()), m.size());
        std::string script = "import smtplib\n"
                             "s = smtplib.SMTP('127.0.0.1', {port}, timeout=10)\n"
                             "s.sendmail('me@b.c', ['one@y.z', 'two@y.z'], bytes.fromhex('" +
                             hex + "').decode('ascii'))\nprint(s.quit()[0])\n";
        int code = -1;
        std::string out = RunClient(server, "/usr/bin/python3 -c \"" + script + "\" 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
        // The script prints only the code of the QUIT reply. Since stderr is merged in, a warning
        // or traceback would also fail this check.
        EXPECT_EQ(out, "221\n");
        // smtplib turns bare CR and LF of a text message into CR LF, as our
        // client does.
        EXPECT_EQ(Str(server.Message()), smtptest::Normalised(m)) << m;
        EXPECT_EQ(server.RecipientCount(), 2);
    }
}

} // namespace
