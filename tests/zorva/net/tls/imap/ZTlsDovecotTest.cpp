// TLS against a real IMAP server: dovecot with a certificate of the test CA
// on an implicit-TLS listener (the role of 993) and a plain one offering
// STARTTLS (the role of 143), and a second dovecot with a self-signed one.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsTestPki.h"

#include "ZNetTestLoop.h"
#include "ZTcpStream.h"
#include "ZTestDovecot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ztest {

namespace {

// Asked for TLS 1.2, StartTls meets dovecot's TLS 1.3 ServerHello with
// its downgrade sentinel and fails the handshake.
constexpr int32_t kTls12AgainstTls13Server = 35;

// Reads until a whole line starting with `tag` has come; "" on failure.
template <typename Reader>
std::string ReadUntilTagged(Reader read, const std::string& tag) {
    // `line` is the offset of the first line not yet compared, so a line split over several reads
    // stays in `text` until its CRLF is there. After "* OK x\r\na O" the CRLF at 6 moves `line` to
    // 8, and "a O" waits for the rest.
    std::string text;
    char buffer[512];
    for (size_t line = 0;;) {
        for (size_t end; (end = text.find("\r\n", line)) != std::string::npos; line = end + 2)
            if (text.compare(line, tag.size(), tag) == 0) return text;
        int32_t n = read(buffer, int32_t(sizeof buffer));
        // End of stream, error and timeout all drop what was collected, so a caller's search in
        // the result fails instead of matching half an answer.
        if (n <= 0) return "";
        text.append(buffer, size_t(n));
    }
}

// The PKI and both servers are static and serve the whole suite; each test opens its own
// connection to them.
class ZTlsDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        s_pki = new TlsTestPki();
        // The PKI comes first because StartDovecot reads certificate texts from it. If making it
        // fails, the assertion returns with both server pointers still null, which the deletes in
        // TearDownTestSuite accept.
        ASSERT_TRUE(s_pki->Make(&error)) << error;
        s_signed = StartDovecot("leaf");
        s_selfSigned = StartDovecot("self");
    }
    static TestServer* StartDovecot(const std::string& name) {
        DovecotOptions o;
        o.users = {{"alice", "s3cret"}};
        o.tlsCertificate = s_pki->Text(name + ".pem");
        o.tlsKey = s_pki->Text(name + ".key");
        auto* server = new TestServer();
        std::string error;
        // An EXPECT, because a fatal gtest assertion needs a function returning void and this one
        // returns the server.
        EXPECT_TRUE(server->Start(DovecotSpec(o), &error)) << error;
        return server;
    }
    static void TearDownTestSuite() {
        delete s_signed;
        delete s_selfSigned;
        delete s_pki;
    }
    // The port index follows the listener: 0 is the plain one, 1 the implicit-TLS one.
    static uint16_t Plain(TestServer* s) { return uint16_t(s->Port(0)); }
    static uint16_t Implicit(TestServer* s) { return uint16_t(s->Port(1)); }

    // A connection that trusts the test CA, run through `body` in a coroutine.
    static void WithConnection(const std::function<void(ZTlsConnection&, ZEventLoop*)>& body) {
        // `body` should put its results into locals of the test, since the connection is gone once
        // the coroutine ends. An ASSERT inside `body` only leaves `body`: Close still runs, and so
        // do the test's checks after this call.
        NetLoop net;
        std::string ca = s_pki->Text("ca.pem");
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(ca.data()), int32_t(ca.size()));
            body(c, net.Loop());
            c.Close();
        });
    }
    static std::string Greeting(ZTlsConnection& c) {
        // Any untagged line ends the read, also a refusal, so callers check for "* OK" themselves.
        // The 5000 applies to each Read, not to the whole greeting.
        return ReadUntilTagged([&](char* b, int32_t n) { return c.Read(b, n, 5000); }, "* ");
    }

    static TlsTestPki* s_pki;
    static TestServer* s_signed;
    static TestServer* s_selfSigned;
};

TlsTestPki* ZTlsDovecotTest::s_pki = nullptr;
TestServer* ZTlsDovecotTest::s_signed = nullptr;
TestServer* ZTlsDovecotTest::s_selfSigned = nullptr;

TEST_F(ZTlsDovecotTest, ImplicitTlsGreets) {
    std::string greeting;
    WithConnection([&](ZTlsConnection& c, ZEventLoop*) {
        ASSERT_TRUE(c.Connect("localhost", Implicit(s_signed), 5000)) << c.ResultState();
        greeting = Greeting(c);
    });
    // Searching backwards from position 0 can only match at the start, so 0 means "begins with";
    // an empty greeting gives npos and fails.
    EXPECT_EQ(greeting.rfind("* OK", 0), 0u) << greeting;
}

// "a STARTTLS" on the plain connection, the handshake over the same stream,
// then CAPABILITY under TLS (which no longer offers STARTTLS).
TEST_F(ZTlsDovecotTest, StartTlsThenCapability) {
    std::string before, answer, capability;
    WithConnection([&](ZTlsConnection& c, ZEventLoop* loop) {
        auto* stream = new ZTcpStream(loop);
        auto read = [&](char* b, int32_t n) { return stream->Read(b, n, 5000); };
        if (!stream->Connect("127.0.0.1", Plain(s_signed), 5000)) {
            // StartTls has not been given the stream yet, so the test still owns it here.
            delete stream;
            FAIL() << "no plain connection";
        }
        // The greeting has to be consumed before the command goes out, as the handshake later
        // reads from this same stream.
        before = ReadUntilTagged(read, "* OK");
        stream->Write("a STARTTLS\r\n", 12);
        // The whole tagged line is read before the handshake starts; plaintext left in the stream
        // would otherwise be taken for a TLS record.
        answer = ReadUntilTagged(read, "a ");
        ASSERT_TRUE(c.StartTls(stream, "localhost", 5000, false)) << c.ResultState();
        ASSERT_EQ(c.Write("b CAPABILITY\r\n", 14), 14);
        // The tagged "b " line comes after the untagged CAPABILITY line, so the returned text
        // holds both.
        capability = ReadUntilTagged([&](char* b, int32_t n) { return c.Read(b, n, 5000); }, "b ");
    });
    EXPECT_NE(before.find("STARTTLS"), std::string::npos) << before;
    EXPECT_EQ(answer.rfind("a OK", 0), 0u) << answer;
    EXPECT_NE(capability.find("* CAPABILITY IMAP4rev1"), std::string::npos) << capability;
    EXPECT_EQ(capability.find("STARTTLS"), std::string::npos) << capability;
    EXPECT_NE(capability.find("b OK"), std::string::npos) << capability;
}

TEST_F(ZTlsDovecotTest, StartTlsAskingForTls12) {
    // The start values are the opposite of what is expected, so a body that leaves early cannot
    // pass the checks below.
    bool connected = true;
    int32_t state = -1;
    bool streamLeft = true;
    WithConnection([&](ZTlsConnection& c, ZEventLoop* loop) {
        auto* stream = new ZTcpStream(loop);
        auto read = [&](char* b, int32_t n) { return stream->Read(b, n, 5000); };
        ASSERT_TRUE(stream->Connect("127.0.0.1", Plain(s_signed), 5000));
        ReadUntilTagged(read, "* OK");
        stream->Write("a STARTTLS\r\n", 12);
        ReadUntilTagged(read, "a ");
        connected = c.StartTls(stream, "localhost", 5000, true); // frees the stream on failure
        state = c.ResultState();
        streamLeft = ZTlsConnectionSeam::HasStream(&c);
    });
    EXPECT_FALSE(connected);
    EXPECT_EQ(state, kTls12AgainstTls13Server);
    EXPECT_FALSE(streamLeft);
}

TEST_F(ZTlsDovecotTest, CertificateChecks) {
    struct Row {
        const char* name;
        TestServer* server;
        const char* serverName;
        bool insecure;
        bool connects;
        int32_t state;
    };
    // State 60 goes with a refused certificate and 0 with a connection. The self-signed server
    // appears twice, so that only `insecure` differs between its rows.
    const Row rows[] = {
        {"self-signed, verifying", s_selfSigned, "localhost", false, false, 60},
        {"self-signed, insecure", s_selfSigned, "localhost", true, true, 0},
        {"wrong host name", s_signed, "imap.other.example", false, false, 60},
        {"address as the name", s_signed, "127.0.0.1", false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as the wrong answer for this row, so it has to be set by a real connection
        // attempt.
        bool connected = !row.connects;
        int32_t state = -1;
        std::string greeting;
        WithConnection([&](ZTlsConnection& c, ZEventLoop*) {
            c.SetInsecure(row.insecure);
            // The address dialled is the same in each row; only the name to be checked against the
            // certificate changes.
            connected =
                c.ConnectWithServerName("127.0.0.1", Implicit(row.server), row.serverName, 5000);
            state = c.ResultState();
            if (connected) greeting = Greeting(c);
        });
        EXPECT_EQ(connected, row.connects);
        EXPECT_EQ(state, row.state);
        // A refused connection never reads a greeting, so the string stays empty and rfind gives
        // npos.
        EXPECT_EQ(greeting.rfind("* OK", 0), row.connects ? 0u : std::string::npos);
    }
}

} // namespace

} // namespace ztest
