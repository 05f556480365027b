// The scripted peer's server handshake against real TLS clients: openssl
// s_client for each suite and group with both credential types and the
// flight in one, several or split records; python's ssl module (libssl)
// for a KeyUpdate both ways and close_notify. This is what makes the peer,
// and the key schedule and record layer it is built from, trustworthy for
// the negative cases of the connection tests.
#include "ZTlsScriptedPeer.h"

#include "ZTestProcess.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ztest;

// Proves the scripted peer by letting independent TLS clients talk to it. Each test passes Start
// one list of steps per expected connection, launches a client on the port the peer reports,
// exchanges short lines of text through the client's pipes and ends with Finish, whose log is
// printed if it reports failure. The peer has to be started before the client's arguments are
// built, since they contain its port. Besides plain handshakes, the tests cover a retried hello,
// resumption from a ticket and a key update.
struct Row {
    const char* suiteName;
    uint16_t suite;
    const char* groupName;
    uint16_t group;
    bool p256Credential;
    std::vector<int32_t> flightRecordSizes;
};

// Each suite runs once with each group, and its two rows use different credential types, so six
// rows cover every pairing of suite with group and of suite with credential. Record sizes of one
// byte cut through the four-byte header of a handshake message, which the client must put together
// again.
const Row kRows[] = {
    {"TLS_AES_128_GCM_SHA256", 0x1301, "X25519", 0x001D, false, {}},
    {"TLS_AES_256_GCM_SHA384", 0x1302, "X25519", 0x001D, true, {100000}},
    {"TLS_CHACHA20_POLY1305_SHA256", 0x1303, "X25519", 0x001D, false, {7, 300}},
    {"TLS_AES_128_GCM_SHA256", 0x1301, "P-256", 0x0017, true, {1, 1, 1, 1}},
    {"TLS_AES_256_GCM_SHA384", 0x1302, "P-256", 0x0017, false, {}},
    {"TLS_CHACHA20_POLY1305_SHA256", 0x1303, "P-256", 0x0017, true, {100000}},
};

TEST(ZTlsScriptedPeer, ServesOpensslClient) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.suiteName) + " " + row.groupName);
        TlsPeerOptions options;
        options.suite = row.suite;
        options.group = row.group;
        options.alpn = "imap";
        options.flightRecordSizes = row.flightRecordSizes;
        // Rows with false keep the credential that TlsPeerOptions has by default.
        if (row.p256Credential) options.credential = TlsPeerCredential::P256();
        TlsScriptedPeer peer;
        std::string error;
        // The outer list holds connections and the inner one the steps of a connection; here a
        // single client is served.
        ASSERT_TRUE(peer.Start(
            {{TlsPeer::Handshake(options), TlsPeer::ExpectData(Ascii("hello from openssl\n")),
              TlsPeer::SendData(Ascii("hello from the peer\n"))}},
            &error));
        Process client;
        ProcessOptions po;
        // Naming one group makes openssl send its key share for exactly that group, so no retry is
        // needed. With -quiet the session report is left out and s_client does not quit at the end
        // of its input.
        po.argv = {"openssl",     "s_client",
                   "-connect",    "127.0.0.1:" + std::to_string(peer.Port()),
                   "-tls1_3",     "-ciphersuites",
                   row.suiteName, "-groups",
                   row.groupName, "-alpn",
                   "imap",        "-quiet"};
        po.pipeStdin = true;
        po.pipeStdout = true;
        ASSERT_TRUE(client.Start(po, &error)) << error;
        ASSERT_TRUE(client.WriteAll("hello from openssl\n"));
        std::string skipped;
        EXPECT_TRUE(client.ReadUntil("hello from the peer", 10000, &skipped)) << skipped;
        std::string log;
        EXPECT_TRUE(peer.Finish(&log)) << log;
        client.Stop();
    }
}

// Leaves out -quiet because the resumption test reads openssl's session report. Callers append
// further options at the end.
std::vector<std::string> ClientArgs(uint16_t port, const char* suite, const char* groups) {
    return {"openssl", "s_client",      "-connect", "127.0.0.1:" + std::to_string(port),
            "-tls1_3", "-ciphersuites", suite,      "-groups",
            groups,    "-alpn",         "imap"};
}

// openssl offers a key share for its first group only, so a
// HelloRetryRequest for the second one makes it send a second ClientHello;
// the handshake then completes over the restarted transcript.
TEST(ZTlsScriptedPeer, HelloRetryRequestWithOpensslClient) {
    // The two suites differ in hash. After a retry the first ClientHello is replaced in the
    // transcript by its hash, 32 bytes with SHA-256 and 48 with SHA-384, so both lengths are run.
    struct {
        const char* suiteName;
        uint16_t suite;
    } rows[] = {{"TLS_AES_128_GCM_SHA256", 0x1301}, {"TLS_AES_256_GCM_SHA384", 0x1302}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.suiteName);
        TlsPeerOptions options;
        options.suite = row.suite;
        options.helloRetryGroup = 0x0017;
        options.alpn = "imap";
        TlsScriptedPeer peer;
        std::string error;
        ASSERT_TRUE(peer.Start({{TlsPeer::Handshake(options), TlsPeer::ExpectData(Ascii("hi\n")),
                                 TlsPeer::SendData(Ascii("retried\n"))}},
                               &error));
        Process client;
        ProcessOptions po;
        // The order of the groups matters: X25519 comes first and gets the key share, while the
        // peer asks for 0x0017, P-256. Reversed, the client would already have sent the share that
        // the retry asks for.
        po.argv = ClientArgs(peer.Port(), row.suiteName, "X25519:P-256");
        po.argv.push_back("-quiet");
        po.pipeStdin = po.pipeStdout = true;
        ASSERT_TRUE(client.Start(po, &error)) << error;
        ASSERT_TRUE(client.WriteAll("hi\n"));
        std::string skipped;
        EXPECT_TRUE(client.ReadUntil("retried", 10000, &skipped)) << skipped;
        std::string log;
        EXPECT_TRUE(peer.Finish(&log)) << log;
    }
}

// A ticket from the first connection is offered by openssl on the second:
// the peer checks its binder, accepts it and skips the certificate, and
// openssl reports the session as reused. The PSK the peer derives from
// the ticket therefore equals openssl's.
TEST(ZTlsScriptedPeer, ResumptionWithOpensslClient) {
    struct {
        const char* suiteName;
        uint16_t suite;
    } rows[] = {{"TLS_CHACHA20_POLY1305_SHA256", 0x1303}, {"TLS_AES_256_GCM_SHA384", 0x1302}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.suiteName);
        std::string dir = MakeTempDir("tls-peer-resumption");
        ASSERT_FALSE(dir.empty());
        std::string session = dir + "/session.pem";
        // Filled by SendTicket during the first connection and used by the second handshake. The
        // options hold a pointer because the script is written before the ticket exists, so the
        // variable has to outlive the peer; declaring it first ensures that.
        TlsBytes psk;
        TlsPeerTicket ticket;
        // The nonce is an input to the PSK derivation, so both ends must use these same bytes.
        ticket.nonce = {7, 7};
        TlsPeerOptions first, second;
        first.suite = second.suite = row.suite;
        first.alpn = second.alpn = "imap";
        second.psk = &psk;
        TlsScriptedPeer peer;
        std::string error;
        ASSERT_TRUE(
            peer.Start({{TlsPeer::Handshake(first), TlsPeer::SendTicket(ticket, &psk),
                         TlsPeer::SendData(Ascii("ticket sent\n")), TlsPeer::ExpectEndOfStream()},
                        {TlsPeer::Handshake(second), TlsPeer::ExpectData(Ascii("again\n")),
                         TlsPeer::SendData(Ascii("resumed\n"))}},
                       &error));
        for (int round = 0; round < 2; round++) {
            Process client;
            ProcessOptions po;
            po.argv = ClientArgs(peer.Port(), row.suiteName, "X25519");
            // Round 0 saves the session to the file that round 1 loads.
            po.argv.insert(po.argv.end(), {round == 0 ? "-sess_out" : "-sess_in", session});
            po.pipeStdin = po.pipeStdout = true;
            ASSERT_TRUE(client.Start(po, &error)) << error;
            std::string skipped;
            if (round == 0) {
                // The text follows the ticket on the same stream, so once it is printed openssl
                // has already handled the ticket. Stopping the client then gives the peer the end
                // of stream that its first script waits for.
                EXPECT_TRUE(client.ReadUntil("ticket sent", 10000, &skipped)) << skipped;
                client.Stop();
                continue;
            }
            ASSERT_TRUE(client.WriteAll("again\n"));
            EXPECT_TRUE(client.ReadUntil("resumed", 10000, &skipped)) << skipped;
            // The text exchange would also work after a full handshake, so this line of the
            // session report is what shows the resumption. It is printed before the application
            // data and thus lands in skipped.
            EXPECT_NE(skipped.find("Reused, TLSv1.3"), std::string::npos) << skipped;
        }
        std::string log;
        EXPECT_TRUE(peer.Finish(&log)) << log;
        // A resumption PSK is as long as the suite's hash: 48 bytes for SHA-384, 32 for SHA-256.
        EXPECT_EQ(psk.size(), row.suite == 0x1302 ? 48u : 32u);
        RemoveTree(dir);
    }
}

// The port arrives on standard input. Host name checking is switched off before verify_mode, as
// Python refuses CERT_NONE while it is on. The loop collects data because one recv may return
// either line or part of one. unwrap sends close_notify, the last thing the peer's script expects.
const char kPythonClient[] = R"PY(
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.minimum_version = ssl.TLSVersion.TLSv1_3
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
context.set_alpn_protocols(["imap"])
s = context.wrap_socket(socket.create_connection(("127.0.0.1", int(sys.stdin.read()))))
s.sendall(b"hello from python\n")
got = b""
while not got.endswith(b"after the update\n"):
    got += s.recv(100)
s.sendall(b"second line\n")
print(s.selected_alpn_protocol(), s.cipher()[0], got.decode().replace("\n", "|"))
s.unwrap()
s.close()
)PY";

// SendKeyUpdate(true) asks the client to update as well. Its answer must carry 0, update not
// requested, or the two ends would go on asking each other. The answer precedes the client's next
// data, so it is expected before "second line", which then travels under the new keys.
TEST(ZTlsScriptedPeer, KeyUpdateWithPythonSsl) {
    TlsScriptedPeer peer;
    std::string error;
    TlsPeerOptions options;
    options.alpn = "imap";
    ASSERT_TRUE(
        peer.Start({{TlsPeer::Handshake(options), TlsPeer::ExpectData(Ascii("hello from python\n")),
                     TlsPeer::SendData(Ascii("before\n")), TlsPeer::SendKeyUpdate(true),
                     TlsPeer::SendData(Ascii("after the update\n")), TlsPeer::ExpectKeyUpdate(0),
                     TlsPeer::ExpectData(Ascii("second line\n")), TlsPeer::ExpectCloseNotify()}},
                   &error));
    int exitCode = -1;
    std::string out = RunPython(kPythonClient, std::to_string(peer.Port()), &exitCode);
    EXPECT_EQ(exitCode, 0) << out;
    // No suite is chosen above, so the cipher name follows from the defaults and must change with
    // them. The script turns each newline into a bar, which puts both received lines into one.
    EXPECT_EQ(out, "imap TLS_AES_256_GCM_SHA384 before|after the update|\n");
    std::string log;
    EXPECT_TRUE(peer.Finish(&log)) << log;
}

} // namespace
