/*
 * Feeds client lines to the IMAP server engine from memory, then lets python's imaplib talk to it
 * over a socket. A call answers at most one line and keeps the rest buffered. Results read 0 after
 * logout, 1 more bytes needed, 2 reply ready, 3 logged out and 4 failure. States read 0 not
 * authenticated, 1 authenticated, 2 mailbox selected, 3 logged out and 4 failed.
 */
#include "ZIMAPServer.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "ZTestMailEngine.h"
#include "ZTestSupport.h"
#include "ZTestText.h"

namespace {

using ztest::Str;

// Passes one chunk and replaces *reply with the engine's output, which is empty when there is
// nothing to send.
int Send(ZIMAPServer& s, const std::string& line, std::string* reply, int* consumed = nullptr) {
    ZBytes out;
    int taken = 0;
    int r = s.OnClientData(reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), &out,
                           &taken);
    if (consumed) *consumed = taken;
    *reply = Str(out);
    return r;
}

ZBytes Message(const std::string& text) {
    return ZBytes::FromData(text.data(), uint32_t(text.size()));
}

// Lines sent in order to one engine holding two messages and the
// credentials alice / "pass word"; each row gives the reply and result.
TEST(ZIMAPServerTest, LinesAndReplies) {
    // The order matters, as each row starts in the state the previous one left. Command names
    // ignore case, while user and password are compared exactly: the password is the rest of the
    // line, so a trailing space or quotes make it wrong, though spaces before it are skipped.
    // Unknown commands are answered OK, with the name cut to 15 letters as in c1. A message number
    // that is zero, too large or not a number gets NO, and a FETCH without an item still returns
    // the body.
    struct Row {
        const char* line;
        int result;
        const char* reply;
        uint32_t state;
    } rows[] = {
        {"a1 NOOP\r\n", 2, "a1 OK NOOP completed\r\n", 0},
        {"a2 SELECT INBOX\r\n", 2, "a2 NO not authenticated\r\n", 0},
        {"a3 FETCH 1 BODY[]\r\n", 2, "a3 NO not authenticated\r\n", 0},
        {"a4 CAPABILITY\r\n", 2, "a4 NO not authenticated\r\n", 0},
        {"a5 LOGIN alice pass word \r\n", 2, "a5 NO [AUTHENTICATIONFAILED] login failed\r\n", 0},
        {"a6 LOGIN Alice pass word\r\n", 2, "a6 NO [AUTHENTICATIONFAILED] login failed\r\n", 0},
        {"a7 LOGIN alice \"pass word\"\r\n", 2, "a7 NO [AUTHENTICATIONFAILED] login failed\r\n", 0},
        {"a8 LOGIN alice pass wore\r\n", 2, "a8 NO [AUTHENTICATIONFAILED] login failed\r\n", 0},
        {"x9 login alice   pass word\r\n", 2, "x9 OK LOGIN completed\r\n", 1},
        {"b1 LOGIN alice pass word\r\n", 2, "b1 BAD already authenticated\r\n", 1},
        {"b2 FETCH 1 BODY[]\r\n", 2, "b2 NO no mailbox selected\r\n", 1},
        {"b3 EXAMINE whatever\r\n", 2,
         "* 2 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1] ok\r\nb3 OK [READ-WRITE] EXAMINE "
         "completed\r\n",
         2},
        {"b4 FETCH 2:* BODY[]\r\n", 2,
         "* 2 FETCH (BODY[] {6}\r\nsecond)\r\nb4 OK FETCH completed\r\n", 2},
        {"b5 fetch 1\r\n", 2, "* 1 FETCH (BODY[] {5}\r\nfirst)\r\nb5 OK FETCH completed\r\n", 2},
        {"b6 FETCH 3\r\n", 2, "b6 NO no such message\r\n", 2},
        {"b7 FETCH 0\r\n", 2, "b7 NO no such message\r\n", 2},
        {"b8 FETCH *\r\n", 2, "b8 NO no such message\r\n", 2},
        {"b9 FETCH 99999999999999999999\r\n", 2, "b9 NO no such message\r\n", 2},
        {"c1 abcdefghijklmnopqrst x\r\n", 2, "c1 OK ABCDEFGHIJKLMNO completed\r\n", 2},
        {"c2 SEARCH ALL\r\n", 2, "c2 OK SEARCH completed\r\n", 2},
        {"c3 select INBOX\r\n", 2,
         "* 2 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1] ok\r\nc3 OK [READ-WRITE] SELECT "
         "completed\r\n",
         2},
        {"c4 Logout\r\n", 3, "* BYE logging out\r\nc4 OK LOGOUT completed\r\n", 3},
        {"c5 NOOP\r\n", 0, "", 3},
    };
    ZIMAPServer s;
    s.SetCredentials("alice", "pass word");
    s.AddMessage(Message("first"));
    s.AddMessage(Message("second"));
    for (const Row& row : rows) {
        std::string reply;
        EXPECT_EQ(Send(s, row.line, &reply), row.result) << row.line;
        EXPECT_EQ(reply, row.reply) << row.line;
        EXPECT_EQ(s.State(), row.state) << row.line;
    }
}

// A line needs a tag and a command: an empty line, a leading space or a tag alone ends the engine
// without a reply. A well-formed line afterwards fails too, unlike the NO and BAD answers, which
// keep the session going.
TEST(ZIMAPServerTest, ProtocolErrorsEndTheEngine) {
    const char* lines[] = {"\r\n", " NOOP\r\n", "a1\r\n", "a1   \r\n"};
    for (const char* line : lines) {
        ZIMAPServer s;
        std::string reply = "x";
        EXPECT_EQ(Send(s, line, &reply), 4) << line;
        EXPECT_EQ(reply, "");
        EXPECT_EQ(s.State(), 4u);
        EXPECT_EQ(Send(s, "a2 NOOP\r\n", &reply), 4);
    }
}

// With no credentials set, LOGIN passes even without arguments. The 33rd message is dropped
// silently, so number 32 is still "m32".
TEST(ZIMAPServerTest, AnyLoginWithoutCredentialsAndAtMost32Messages) {
    ZIMAPServer s;
    for (int i = 1; i <= 33; i++)
        s.AddMessage(Message("m" + std::to_string(i)));
    EXPECT_EQ(s.MessageCount(), 32);
    std::string reply;
    EXPECT_EQ(Send(s, "1 LOGIN\r\n", &reply), 2);
    EXPECT_EQ(reply, "1 OK LOGIN completed\r\n");
    Send(s, "2 SELECT INBOX\r\n", &reply);
    EXPECT_EQ(reply.substr(0, 13), "* 32 EXISTS\r\n");
    Send(s, "3 FETCH 32\r\n", &reply);
    EXPECT_EQ(reply, "* 32 FETCH (BODY[] {3}\r\nm32)\r\n3 OK FETCH completed\r\n");
}

TEST(ZIMAPServerTest, OneLinePerCallAndPartialLines) {
    ZIMAPServer s;
    std::string reply;
    int consumed = 0;
    EXPECT_EQ(Send(s, "a NOOP\r\nb NO", &reply, &consumed), 2);
    // All 12 bytes are taken, including the 4 of the unfinished second line, so the caller must
    // not send those again.
    EXPECT_EQ(consumed, 12);
    EXPECT_EQ(reply, "a OK NOOP completed\r\n");
    EXPECT_EQ(Send(s, "", &reply), 1);
    EXPECT_EQ(Send(s, "OP\r", &reply), 1);
    // The LF completes line b, whose CR came in the call before. Line c waits until the empty call
    // below.
    EXPECT_EQ(Send(s, "\nc NOOP\r\n", &reply), 2);
    EXPECT_EQ(reply, "b OK NOOP completed\r\n");
    ZBytes out;
    EXPECT_EQ(s.OnClientData(nullptr, 0, &out, &consumed), 2);
    EXPECT_EQ(Str(out), "c OK NOOP completed\r\n");
    EXPECT_EQ(s.OnClientData(nullptr, 0, &out, &consumed), 1);
    EXPECT_EQ(s.OnClientData(nullptr, -1, &out, &consumed), 4);
}

// The cap counts bytes without a line end: exactly 1048576 are held, and one more fails without
// being consumed.
TEST(ZIMAPServerTest, LineCapIsOneMiB) {
    ZIMAPServer s;
    std::string reply;
    std::string line(1048576, 'x');
    EXPECT_EQ(Send(s, line, &reply), 1);
    int consumed = 5;
    EXPECT_EQ(Send(s, "y", &reply, &consumed), 4);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(s.State(), 4u);
}

// Serves one imaplib session and returns what the script printed. The password is pasted into a
// single-quoted python string, so it must not hold a quote or backslash. A failure to listen is
// returned as the output, where the comparison will show it.
std::string RunImaplib(ZIMAPServer& engine, const char* password) {
    ztest::Listener listener;
    std::string error;
    if (!listener.Listen(&error)) return error;
    // Started after Listen, so the port is known and open before python connects. The thread uses
    // the listener and engine by reference and must be joined before this function returns.
    std::thread server([&] { ztest::ServeEngine<ZIMAPServer, ZBytes>(listener, engine); });
    std::string script = std::string(R"(
import imaplib, sys
port = int(sys.stdin.read())
class Client(imaplib.IMAP4):
    # The engine answers CAPABILITY only after login; imaplib asks at once.
    def _get_capabilities(self):
        self.capabilities = ('IMAP4REV1',)
c = Client('127.0.0.1', port)
print(c.welcome)
try:
    print(c.login('alice', ')") +
                         password + R"('))
except imaplib.IMAP4.error as e:
    print('refused', e)
    c.logout()
    sys.exit(0)
print(c.select('INBOX'))
print(c.fetch('1', '(BODY[])'))
print(c.fetch('2', '(BODY[])'))
print(c.fetch('3', '(BODY[])'))
print(c.noop())
print(c.logout())
)";
    // The exit code is not checked; the printed text shows how far the script got. It logs out
    // after a refused login too, so that the conversation ends on both paths.
    int exitCode = 0;
    std::string out = ztest::RunPython(script, std::to_string(listener.Port()), &exitCode);
    server.join();
    return out;
}

// python's imaplib quotes the password, and the engine never unquotes: the
// stored password must be the quoted form for the login to pass.
TEST(ZIMAPServerTest, PythonImaplibSession) {
    ZIMAPServer engine;
    engine.SetCredentials("alice", "\"s3cret\"");
    engine.AddMessage(Message("Subject: one\r\n\r\nfirst body\r\n"));
    // The body imitates an untagged and a tagged line. imaplib has to rely on the announced size,
    // 16 + 11 + 7 = 34 bytes, to read past them.
    engine.AddMessage(Message("Subject: two\r\n\r\n* 1 FETCH\r\nA9 OK\r\n"));
    EXPECT_EQ(RunImaplib(engine, "s3cret"),
              "b'* OK IMAP4rev1 server ready'\n"
              "('OK', [b'LOGIN completed'])\n"
              "('OK', [b'2'])\n"
              "('OK', [(b'1 (BODY[] {28}', b'Subject: one\\r\\n\\r\\nfirst body\\r\\n'), b')'])\n"
              "('OK', [(b'2 (BODY[] {34}', b'Subject: two\\r\\n\\r\\n* 1 FETCH\\r\\nA9 OK\\r\\n'), "
              "b')'])\n"
              "('NO', [b'no such message'])\n"
              "('OK', [b'NOOP completed'])\n"
              "('BYE', [b'logging out'])\n");

    // The same password stored without quotes is refused, because the quotes imaplib sends count
    // as part of it.
    ZIMAPServer strict;
    strict.SetCredentials("alice", "s3cret");
    EXPECT_EQ(RunImaplib(strict, "s3cret"), "b'* OK IMAP4rev1 server ready'\n"
                                            "refused b'[AUTHENTICATIONFAILED] login failed'\n");
}

} // namespace
