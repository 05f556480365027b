// The SMTP client engine submitting to aiosmtpd, whose handler writes down
// every message it receives: content and envelope as a real server sees them.
#include <gtest/gtest.h>
#include <string>

#include "SmtpSupport.h"
#include "ZSMTPClient.h"
#include "ZSMTPServer.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"

namespace {

// Takes the port and the capture folder as arguments and numbers the messages from 1. The content
// goes to a .tmp file and gets its final name only after the .env file is written, so when msgN
// exists both files are complete. The 250 is returned after the rename, so a client that has read
// it can open them. The .env file holds the sender and then the recipients, one to a line, with no
// line feed at the end.
const char kCapture[] = R"(import asyncio, os, sys
from aiosmtpd.smtp import SMTP

folder = sys.argv[2]
count = 0

class Capture:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        base = os.path.join(folder, 'msg%d' % count)
        with open(base + '.tmp', 'wb') as f:
            f.write(envelope.original_content)
        with open(base + '.env', 'w') as f:
            f.write('\n'.join([envelope.mail_from] + envelope.rcpt_tos))
        os.rename(base + '.tmp', base)
        return '250 OK captured %d' % count

async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(Capture(), hostname='capture.test', decode_data=False),
        '127.0.0.1', int(sys.argv[1]))
    async with server:
        await server.serve_forever()

asyncio.run(main())
)";

// One aiosmtpd process serves the whole suite, so the message counter in the script runs on from
// test to test.
class ZSMTPAiosmtpdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ztest::ServerSpec spec;
        spec.name = "aiosmtpd";
        // The order matches the script: the port is sys.argv[1] and the folder sys.argv[2]. The
        // folder itself comes from spec.folders, as the script does not create it.
        spec.argv = {"/usr/bin/python3", "{dir}/capture.py", "{port}", "{dir}/captured"};
        spec.files = {{"capture.py", kCapture}};
        spec.folders = {"captured"};
        spec.runAsUser = "nobody";
        s_server = new ztest::TestServer;
        s_error = new std::string;
        // The outcome is not checked here. SetUp looks at Running() before each test and reports
        // the text kept in s_error.
        s_server->Start(spec, s_error);
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_error;
        s_server = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the port
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(s_server->Running()) << *s_error; }

    static ztest::TestServer* s_server;
    static std::string* s_error;
};

ztest::TestServer* ZSMTPAiosmtpdTest::s_server;
std::string* ZSMTPAiosmtpdTest::s_error;

// Every stuffing case goes through the engine to aiosmtpd and through the
// same engine to ZSMTPServer: both hold the message with its line ends
// normalised.
TEST_F(ZSMTPAiosmtpdTest, StuffingCasesArriveNormalised) {
    // Follows the script's own counter and is right only while no other test of this suite
    // completes a DATA before this one. The builder session below never gets that far.
    int captured = 0;
    for (const std::string& m : smtptest::StuffingCases()) {
        ztest::Socket socket;
        std::string error, pending;
        ASSERT_TRUE(socket.Connect(s_server->Port(), &error)) << error;
        ZSMTPClient client;
        const char* rcpts[] = {"one@y.z", "two@y.z"};
        ASSERT_TRUE(client.SetEnvelope("ostrel.client", "me@b.c", rcpts, 2,
                                       reinterpret_cast<const uint8_t*>(m.data()),
                                       int32_t(m.size())));
        std::string transcript;
        // A full run takes 8 replies: greeting, EHLO, MAIL, two RCPT, DATA, the body and QUIT. The
        // limit of 32 ends a run that makes no progress, and the state check after the loop then
        // fails.
        for (int exchanges = 0; client.State() != ZSMTPClient::kDone && exchanges < 32;
             exchanges++) {
            smtptest::Reply reply = smtptest::ReadReply(socket, pending);
            ASSERT_NE(reply.code, 0) << transcript;
            transcript += "S: " + reply.raw;
            ZBytes command;
            // The engine takes exactly one reply per call, so it gets reply.raw and not whatever
            // else the socket delivered.
            ASSERT_TRUE(client.OnServerData(reinterpret_cast<const uint8_t*>(reply.raw.data()),
                                            int32_t(reply.raw.size()), &command))
                << transcript;
            // The reply to QUIT is accepted but calls for no further command.
            if (command.IsNull()) break;
            transcript += "C: " + smtptest::Str(command);
            ASSERT_TRUE(smtptest::Send(socket, command));
        }
        EXPECT_EQ(client.State(), ZSMTPClient::kDone) << transcript;
        std::string base = s_server->Path("captured/msg" + std::to_string(++captured));
        std::string content, envelope;
        ASSERT_TRUE(ztest::ReadFile(base, &content)) << transcript;
        ASSERT_TRUE(ztest::ReadFile(base + ".env", &envelope));
        // Equality also shows that the dots doubled for the transfer were taken out again by the
        // server.
        EXPECT_EQ(content, smtptest::Normalised(m)) << m;
        EXPECT_EQ(envelope, "me@b.c\none@y.z\ntwo@y.z");
    }
}

// A session with the line builders, as the send job runs it.
TEST_F(ZSMTPAiosmtpdTest, BuilderSessionWithRefusals) {
    ztest::Socket socket;
    std::string error, pending;
    ASSERT_TRUE(socket.Connect(s_server->Port(), &error)) << error;
    // The unknown command must leave the session usable. RSET then drops the sender and recipient
    // given before it, which is why DATA is answered with 503 and no message is captured.
    struct Row {
        ZBytes command; // null: only read
        int code;
    } rows[] = {
        {ZBytes(), 220},
        {ZSMTPClient::BuildEhlo("ostrel.client"), 250},
        {ZSMTPClient::BuildCommand("NOOP", nullptr), 250},
        {ZSMTPClient::BuildMailFrom(nullptr), 250},
        {ZSMTPClient::BuildRcptTo("x@y.z"), 250},
        {ZSMTPClient::BuildCommand("BOGUS", "x"), 500},
        {ZSMTPClient::BuildCommand("RSET", nullptr), 250},
        {ZSMTPClient::BuildData(), 503},
        {ZSMTPClient::BuildQuit(), 221},
    };
    for (const Row& row : rows) {
        if (!row.command.IsNull()) {
            ASSERT_TRUE(smtptest::Send(socket, row.command));
        }
        smtptest::Reply reply = smtptest::ReadReply(socket, pending);
        EXPECT_EQ(reply.code, row.code) << smtptest::Str(row.command) << reply.raw;
        // Of the 250 replies only the one to EHLO is expected to have several lines; its first is
        // the host name given to SMTP() in the script.
        if (row.code == 250 && reply.lines.size() > 1) {
            EXPECT_EQ(reply.lines[0], "capture.test"); // the EHLO reply
        }
    }
}

} // namespace
