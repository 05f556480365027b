/*
 * Checks the server engine at three levels: single command lines fed in memory, whole sessions
 * with the client engine, and python's poplib over a loopback socket. OnClientData answers at most
 * one line per call and holds the rest. Its results here are 1 for an incomplete line, 2 for a
 * reply, 3 for the reply to QUIT, 0 after that and 4 once the cap is passed. The matching states
 * are 0 before login, 1 logged in, 2 after QUIT and 3 for a failed engine. The expected replies
 * depend on the order of the calls, as login, marks and state carry over.
 */
#include "ZPOP3Server.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "Pop3Support.h"
#include "ZTestSupport.h"

namespace {

using pop3test::Bytes;
using pop3test::Str;

// Hands the line to the engine as one read. The reply is overwritten on each call, so it is empty
// when the engine has nothing to say.
int Send(ZPOP3Server& s, const std::string& line, std::string* reply, int* consumed = nullptr) {
    ZBytes out;
    int taken = 0;
    int r = s.OnClientData(reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), &out,
                           &taken);
    if (consumed) *consumed = taken;
    *reply = Str(out);
    return r;
}

// Lines sent in order to one engine holding three messages (5, 6 and 3
// bytes) and the credentials alice / "pass word"; each row gives the reply,
// the result and the state after it.
TEST(ZPOP3ServerTest, LinesAndReplies) {
    // USER accepts whatever name it gets; name and password are compared, case included, at PASS.
    // A failed PASS keeps the name, so the next one needs no new USER. Spaces before the password
    // are skipped, but one after it counts. DELE only marks: the other messages keep their
    // numbers, STAT falls from 14 to 8 bytes, and RSET brings message 2 back. A bad argument makes
    // LIST show everything but makes RETR fail.
    struct Row {
        const char* line;
        int result;
        const char* reply;
        uint32_t state;
    } rows[] = {
        {"STAT\r\n", 2, "-ERR command not allowed\r\n", 0},
        {"PASS pass word\r\n", 2, "-ERR invalid login\r\n", 0},
        {"USER Alice\r\n", 2, "+OK\r\n", 0},
        {"PASS pass word\r\n", 2, "-ERR invalid login\r\n", 0},
        {"user alice\r\n", 2, "+OK\r\n", 0},
        {"PASS pass wore\r\n", 2, "-ERR invalid login\r\n", 0},
        {"PASS pass word \r\n", 2, "-ERR invalid login\r\n", 0},
        {"PASS   pass word\r\n", 2, "+OK logged in\r\n", 1},
        {"USER alice\r\n", 2, "-ERR unknown command\r\n", 1},
        {"PASS pass word\r\n", 2, "-ERR unknown command\r\n", 1},
        {"STAT\r\n", 2, "+OK 3 14\r\n", 1},
        {"LIST\r\n", 2, "+OK 3 messages\r\n1 5\r\n2 6\r\n3 3\r\n.\r\n", 1},
        {"LIST 2\r\n", 2, "+OK 2 6\r\n", 1},
        {"LIST 4\r\n", 2, "-ERR no such message\r\n", 1},
        {"DELE 2\r\n", 2, "+OK deleted\r\n", 1},
        {"DELE 2\r\n", 2, "-ERR no such message\r\n", 1},
        {"RETR 2\r\n", 2, "-ERR no such message\r\n", 1},
        {"LIST 2\r\n", 2, "-ERR no such message\r\n", 1},
        {"STAT\r\n", 2, "+OK 2 8\r\n", 1},
        {"list x\r\n", 2, "+OK 2 messages\r\n1 5\r\n3 3\r\n.\r\n", 1},
        {"RSET\r\n", 2, "+OK\r\n", 1},
        {"STAT\r\n", 2, "+OK 3 14\r\n", 1},
        {"retr 1\r\n", 2, "+OK 5 octets\r\nfirst\r\n.\r\n", 1},
        {"RETR 3\r\n", 2, "+OK 3 octets\r\n..\r\n.\r\n", 1},
        {"RETR 0\r\n", 2, "-ERR no such message\r\n", 1},
        {"RETR 1x\r\n", 2, "-ERR no such message\r\n", 1},
        {"RETR 99999999999\r\n", 2, "-ERR no such message\r\n", 1},
        {"NOOP\r\n", 2, "+OK\r\n", 1},
        {"TOPXXXXXXXXXXXXXXXXX 1\r\n", 2, "-ERR unknown command\r\n", 1},
        {"DELE 3\r\n", 2, "+OK deleted\r\n", 1},
        {"QUIT\r\n", 3, "+OK bye\r\n", 2},
        {"NOOP\r\n", 0, "", 2},
    };
    ZPOP3Server s;
    s.SetCredentials("alice", "pass word");
    s.AddMessage(Bytes("first"));
    s.AddMessage(Bytes("second"));
    s.AddMessage(Bytes(".\r\n"));
    for (const Row& row : rows) {
        std::string reply;
        EXPECT_EQ(Send(s, row.line, &reply), row.result) << row.line;
        EXPECT_EQ(reply, row.reply) << row.line;
        EXPECT_EQ(s.State(), row.state) << row.line;
    }
    EXPECT_EQ(s.MessageCount(), 3); // marked messages stay stored
    // The mark outlives QUIT, so the owner of the engine can still ask which messages were
    // deleted.
    EXPECT_TRUE(s.IsMarked(3));
}

TEST(ZPOP3ServerTest, QuitBeforeLoginAnyLoginWithoutCredentialsAnd32Messages) {
    ZPOP3Server s;
    // The engine holds 32 messages, so the 33rd is dropped.
    for (int i = 1; i <= 33; i++)
        s.AddMessage(Bytes("m" + std::to_string(i)));
    EXPECT_EQ(s.MessageCount(), 32);
    std::string reply;
    EXPECT_EQ(Send(s, "PASS x\r\n", &reply), 2);
    EXPECT_EQ(reply, "-ERR invalid login\r\n"); // PASS needs a USER first
    Send(s, "USER anyone\r\n", &reply);
    // Without credentials set, a USER followed by PASS is enough, even with no password.
    EXPECT_EQ(Send(s, "PASS\r\n", &reply), 2);
    EXPECT_EQ(reply, "+OK logged in\r\n");
    Send(s, "STAT\r\n", &reply);
    // Nine messages of 2 bytes and 23 of 3 make 18 + 69 = 87; "m33" would have made it 90.
    EXPECT_EQ(reply, "+OK 32 87\r\n");
    ZPOP3Server t;
    EXPECT_EQ(Send(t, "quit\r\n", &reply), 3);
    EXPECT_EQ(reply, "+OK bye\r\n");
    EXPECT_EQ(t.State(), 2u);
}

// RETR stuffs a dot at the start of each CR LF line and ends the message
// with CR LF; the octet count is the stored size.
TEST(ZPOP3ServerTest, RetrStuffingAndLineEnds) {
    // The start of the message counts as a line start, so "." goes out as "..". A dot after a bare
    // LF or CR is left alone, which matches how the client removes dots. A final lone CR is no
    // line end, so CR LF is added after it; an empty message gets one too.
    struct Row {
        const char* message;
        const char* reply;
    } rows[] = {
        {"", "+OK 0 octets\r\n\r\n.\r\n"},
        {".", "+OK 1 octets\r\n..\r\n.\r\n"},
        {"a\r\n.\r\n..\r\n", "+OK 10 octets\r\na\r\n..\r\n...\r\n.\r\n"},
        {"no end", "+OK 6 octets\r\nno end\r\n.\r\n"},
        {"ends in CR\r", "+OK 11 octets\r\nends in CR\r\r\n.\r\n"},
        {"bare\n.lf\r\n", "+OK 10 octets\r\nbare\n.lf\r\n.\r\n"},
        {"cr\r.x\r\n", "+OK 7 octets\r\ncr\r.x\r\n.\r\n"},
    };
    for (const Row& row : rows) {
        ZPOP3Server s;
        s.AddMessage(Bytes(row.message));
        std::string reply;
        // No credentials are set, so this login passes and opens the state in which RETR is
        // answered.
        Send(s, "USER u\r\n", &reply);
        Send(s, "PASS p\r\n", &reply);
        Send(s, "RETR 1\r\n", &reply);
        EXPECT_EQ(reply, row.reply) << row.message;
    }
}

// Our client reads back exactly what our server holds (with CR LF added
// where the message lacks it), whatever lines and dots it has.
TEST(ZPOP3ServerTest, ClientReadsBackEveryMessage) {
    const char* messages[] = {"",           ".",           "..\r\n",
                              ".\r\n.\r\n", "a\r\n.\r\nb", "bare\n.lf\n",
                              "cr\r.x\r\n", "\r\n\r\n",    "x\r\n.\r\n\r\n.\r\n"};
    for (const char* m : messages) {
        ZPOP3Server server;
        server.AddMessage(Bytes(m));
        ZPOP3Client client;
        int consumed = 0;
        ZBytes reply = ZPOP3Server::Greeting();
        ASSERT_EQ(client.OnServerData(reply.Data(), reply.Size(), &consumed), 2);
        // One entry per command: USER and PASS give a plain +OK, RETR a multi-line reply.
        int results[] = {3, 3, 5};
        for (int i = 0; i < 3; i++) {
            // Each command is built after the previous reply, as a job does.
            ZBytes command = i == 0 ? client.User("u") : i == 1 ? client.Pass("p") : client.Retr(1);
            ASSERT_EQ(server.OnClientData(command.Data(), command.Size(), &reply, &consumed), 2);
            ASSERT_EQ(client.OnServerData(reply.Data(), reply.Size(), &consumed), results[i]) << m;
        }
        std::string expected = m;
        // The length is tested first, so substr is not asked for a position before the start of ""
        // or ".".
        if (expected.size() < 2 || expected.substr(expected.size() - 2) != "\r\n")
            expected += "\r\n";
        EXPECT_EQ(Str(client.Body()), expected) << m;
    }
}

TEST(ZPOP3ServerTest, OneLinePerCallPartialLinesAndTheCap) {
    ZPOP3Server s;
    std::string reply;
    int consumed = 0;
    EXPECT_EQ(Send(s, "NOOP\r\nUSE", &reply, &consumed), 2);
    // The whole read of 9 bytes is taken, but just NOOP is answered; "USE" is held as the start of
    // the next line.
    EXPECT_EQ(consumed, 9);
    EXPECT_EQ(reply, "-ERR command not allowed\r\n");
    EXPECT_EQ(Send(s, "", &reply), 1);
    // Together with the held bytes this makes "USER bob\r", and a CR alone does not end a line;
    // the LF in the next call does.
    EXPECT_EQ(Send(s, "R bob\r", &reply), 1);
    EXPECT_EQ(Send(s, "\n", &reply), 2);
    EXPECT_EQ(reply, "+OK\r\n");
    EXPECT_EQ(Send(s, "\r\n", &reply), 2); // an empty command
    EXPECT_EQ(reply, "-ERR command not allowed\r\n");
    // A full buffer without a line end is still only incomplete; the byte after it breaks the cap.
    EXPECT_EQ(Send(s, std::string(ZPOP3Server::kReceiveCap, 'x'), &reply), 1);
    EXPECT_EQ(Send(s, "x", &reply), 4);
    EXPECT_EQ(s.State(), 3u);
    // The failure is final: even a line end that would have finished the command gives 4.
    EXPECT_EQ(Send(s, "\r\n", &reply), 4);
}

// python's poplib as the client of the engine over a loopback socket:
// octet counts, the unstuffed lines and a deletion.
TEST(ZPOP3ServerTest, PoplibReadsTheMessages) {
    ztest::Listener listener;
    std::string error;
    // A failed ASSERT returns from the test, so it has to stand before the thread starts:
    // destroying an unjoined std::thread ends the process.
    ASSERT_TRUE(listener.Listen(&error)) << error;
    ZPOP3Server server;
    server.SetCredentials("alice", "s3cret pass");
    server.AddMessage(Bytes("Subject: one\r\n\r\n.\r\n..x\r\nend\r\n"));
    server.AddMessage(Bytes("Subject: two\r\n\r\nno final line end"));
    // The thread works on server and listener by reference, so the test leaves the engine alone
    // until join.
    std::thread serving([&] { ztest::ServeEngine<ZPOP3Server, ZBytes>(listener, server); });
    std::string script = R"(
import poplib, sys
p = poplib.POP3('127.0.0.1', int(sys.stdin.readline()), timeout=10)
print(p.getwelcome().decode())
p.user('alice')
print(p.pass_('s3cret pass').decode())
print(p.stat())
resp, lines, octets = p.list()
print(resp.decode(), [l.decode() for l in lines])
for n in (1, 2):
    resp, lines, octets = p.retr(n)
    print(resp.decode(), octets, [l.decode() for l in lines])
print(p.dele(2).decode())
print(p.stat())
print(p.quit().decode())
)";
    int code = -1;
    // The script reads the port from its standard input, as it is known only once the listener is
    // open.
    std::string out = ztest::RunPython(script, std::to_string(listener.Port()) + "\n", &code);
    serving.join();
    EXPECT_EQ(code, 0) << out;
    // poplib counts each line with its CR LF and drops one leading dot of
    // a stuffed line; the octets in the status line are the stored sizes.
    EXPECT_EQ(out, "+OK POP3 server ready\n"
                   "+OK logged in\n"
                   "(2, 62)\n"
                   "+OK 2 messages ['1 29', '2 33']\n"
                   "+OK 29 octets 29 ['Subject: one', '', '.', '..x', 'end']\n"
                   "+OK 33 octets 35 ['Subject: two', '', 'no final line end']\n"
                   "+OK deleted\n"
                   "(1, 29)\n"
                   "+OK bye\n");
    // Read after join, when the serving thread no longer touches the engine.
    EXPECT_TRUE(server.IsMarked(2));
}

} // namespace
