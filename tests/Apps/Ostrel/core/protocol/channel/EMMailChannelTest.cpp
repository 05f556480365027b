// The channel without a server (simulated proxy lines, no transport, a
// reply the engine already holds), its POP3 and SMTP readers against
// dovecot and aiosmtpd, and a write to a python3 server that never reads.
#include "EMMailChannel.h"
#include "EMDemoValues.h"
#include "EMJobTestSupport.h"
#include "ZIMAPClient.h"
#include "ZPOP3Client.h"
#include "ZTestDovecot.h"
#include "ZTestServer.h"
#include "ZTestStallServer.h"
#include "ZTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using emtest::Str;

// Writes the proxy lines without any connection. The password is set on purpose: the callers
// compare the whole text, so a transcript that showed it would fail.
std::string Simulated(int32_t type, const char* user, uint16_t proxyPort, const char* host) {
    EMAccount a;
    a.proxyType = type;
    a.proxyHost = ZString::FromCString("proxy.test");
    a.proxyPort = proxyPort;
    a.proxyUser = ZString::FromCString(user);
    a.proxyPassword = ZString::FromCString("pr0xy-secret");
    ZString transcript;
    EMProtocol::AppendSimulatedProxyTranscript(a, host, 993, transcript);
    return Str(transcript);
}

// Port 0 stands for the default of the proxy type, 1080 for SOCKS and 7890 for HTTP, while 9050 is
// kept. The user decides the SOCKS5 method: an empty one offers 00, no authentication, and bob
// offers 02, user name and password.
TEST(EMMailChannelTest, SimulatedProxyLines) {
    EXPECT_EQ(Simulated(kEMProxySocks5, "", 0, "imap.mail.test"),
              "P: [SOCKS5] Connect proxy.test:1080 -> imap.mail.test:993\n"
              "P: C: 05 01 00 (RFC 1928 Greeting, No-Auth)\n"
              "P: S: 05 00 (Method Accepted)\n"
              "P: C: 05 01 00 03 imap.mail.test:993 (SOCKS5 CONNECT)\n"
              "P: S: 05 00 00 01 0.0.0.0:0 (SOCKS5 Tunnel Established)\n");
    EXPECT_EQ(Simulated(kEMProxySocks5, "bob", 9050, "imap.mail.test"),
              "P: [SOCKS5] Connect proxy.test:9050 -> imap.mail.test:993\n"
              "P: C: 05 01 02 (RFC 1928 Greeting, RFC 1929 Auth User=bob)\n"
              "P: S: 05 02 -> 01 00 (SOCKS5 Auth OK)\n"
              "P: C: 05 01 00 03 imap.mail.test:993 (SOCKS5 CONNECT)\n"
              "P: S: 05 00 00 01 0.0.0.0:0 (SOCKS5 Tunnel Established)\n");
    // An empty target host is replaced by kEMDemoPlaceholderHost, in the connect line as well as
    // in the request.
    EXPECT_EQ(Simulated(kEMProxyHttp, "bob", 0, ""),
              std::string("P: [HTTP-PROXY] Connect proxy.test:7890 -> ") + kEMDemoPlaceholderHost +
                  ":993\nP: C: CONNECT " + kEMDemoPlaceholderHost +
                  ":993 HTTP/1.1\n"
                  "P: C: Proxy-Authorization: Basic ******** (User=bob)\n"
                  "P: S: HTTP/1.1 200 Connection Established\n");
    EXPECT_EQ(Simulated(kEMProxySocks4a, "", 0, "imap.mail.test"),
              "P: [SOCKS4] Connect proxy.test:1080 -> imap.mail.test:993\n"
              "P: C: 04 01 993 imap.mail.test (SOCKS4a CONNECT)\n"
              "P: S: 00 5A (90 Request Granted)\n");
    EXPECT_EQ(Simulated(kEMProxyNone, "bob", 1, "h"), "");
    // A proxy type the function doesn't know writes nothing, just like kEMProxyNone.
    EXPECT_EQ(Simulated(7, "bob", 1, "h"), "");
    // A type without a proxy host isn't enough; the transcript stays empty.
    EMAccount noHost;
    noHost.proxyType = kEMProxySocks5;
    ZString transcript;
    EMProtocol::AppendSimulatedProxyTranscript(noHost, "h", 1, transcript);
    EXPECT_TRUE(transcript.IsEmpty());
}

TEST(EMMailChannelTest, WithoutTransport) {
    emtest::RunJob(kEMJobSync, [](EMJobContext& c) {
        EMMailChannel channel(c.loop);
        ZString transcript;
        EXPECT_FALSE(channel.IsOpen());
        EXPECT_FALSE(channel.WriteAll(reinterpret_cast<const uint8_t*>("x"), 1, 1000));
        // A reply the engine already holds is returned without reading.
        ZIMAPClient engine;
        // Two replies in one buffer. OnServerData stops after the greeting and the engine keeps
        // the rest, which is what the read below has to find. The length leaves out the
        // terminating zero.
        const char bytes[] = "* OK hi\r\nA001 OK done\r\n";
        int32_t consumed = 0;
        ASSERT_EQ(engine.OnServerData(reinterpret_cast<const uint8_t*>(bytes),
                                      int32_t(sizeof bytes - 1), &consumed),
                  ZIMAPClient::kGreeting);
        // The bytes of the command aren't sent. Creating it makes the engine wait for its first
        // tag, A001, which the held line then answers.
        ZBytes noop = engine.Command("NOOP", nullptr);
        EXPECT_EQ(channel.ReadImapReply(engine, transcript, 100, true), ZIMAPClient::kOk);
        // The held reply is used up, so this call has to read, and without a transport that fails.
        EXPECT_EQ(channel.ReadImapReply(engine, transcript, 100, true),
                  EMMailChannel::kReaderFailed);
        ZPOP3Client pop;
        EXPECT_EQ(channel.ReadPop3Reply(pop, transcript, 100, true), EMMailChannel::kReaderFailed);
        ZBytes pending;
        uint16_t code = 0;
        // The status output may be null when the caller wants no text.
        EXPECT_FALSE(channel.ReadSmtpReply(pending, &code, nullptr, transcript, 100));
        // Covers the calls above together: neither the held reply nor the failed reads added a
        // line, although logging was asked for.
        EXPECT_TRUE(transcript.IsEmpty());
        // Close must accept a channel that was never opened, and a second call after the first.
        channel.Close();
        channel.Close();
    });
}

TEST(EMMailChannelTest, Pop3RepliesFromDovecot) {
    ztest::DovecotOptions o;
    o.protocols = {"pop3"};
    o.users = {{"alice", "s3cret"}};
    ztest::TestServer dovecot;
    std::string error;
    ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(o), &error)) << error;
    emtest::RunJob(kEMJobSync, [&](EMJobContext& c) {
        // The 2 is the plain security, so no TLS is expected on this port.
        EMAccount a = emtest::TestAccount("127.0.0.1", uint16_t(dovecot.Port()), 2);
        EMMailChannel channel(c.loop);
        ZPOP3Client pop;
        ZString transcript, err;
        ASSERT_TRUE(channel.ConnectPlain(a, "127.0.0.1", a.recvPort, transcript, &err));
        // The greeting has to be read before CAPA is sent, since the client takes the replies in
        // order and would otherwise match the greeting to the command.
        EXPECT_EQ(channel.ReadPop3Reply(pop, transcript, 4000, true), ZPOP3Client::kGreeting);
        ZBytes capa = pop.Capa();
        ASSERT_TRUE(channel.WriteAll(capa, 5000));
        // The last argument turns logging off for this one reply, while the same transcript still
        // holds the greeting from before.
        EXPECT_EQ(channel.ReadPop3Reply(pop, transcript, 4000, false), ZPOP3Client::kMultiLine);
        EXPECT_NE(Str(transcript).find("S: +OK Dovecot"), std::string::npos) << Str(transcript);
        EXPECT_EQ(Str(transcript).find("TOP"), std::string::npos); // CAPA was not logged
    });
}

TEST(EMMailChannelTest, SmtpRepliesFromAiosmtpd) {
    ztest::ServerSpec spec;
    spec.name = "smtp";
    // The -n keeps aiosmtpd from switching to the user nobody by itself; the harness already
    // starts it as that user.
    spec.argv = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:{port}"};
    spec.runAsUser = "nobody";
    ztest::TestServer smtp;
    std::string error;
    ASSERT_TRUE(smtp.Start(spec, &error)) << error;
    emtest::RunJob(kEMJobSend, [&](EMJobContext& c) {
        EMAccount a = emtest::TestAccount("127.0.0.1", uint16_t(smtp.Port()), 2);
        EMMailChannel channel(c.loop);
        ZString transcript, err, status;
        ASSERT_TRUE(channel.ConnectPlain(a, "127.0.0.1", uint16_t(smtp.Port()), transcript, &err));
        // Holds bytes that were received beyond the end of one reply. The same buffer must go into
        // each call on this connection, or the start of the next reply is lost.
        ZBytes pending;
        uint16_t code = 0;
        ASSERT_TRUE(channel.ReadSmtpReply(pending, &code, &status, transcript, 4000));
        EXPECT_EQ(code, 220);
        // Two commands in one write, so both replies may arrive in one read. The first call must
        // then return just the EHLO reply and leave the NOOP reply in pending for the next one.
        const char ehlo[] = "EHLO client.test\r\nNOOP\r\n";
        ASSERT_TRUE(
            channel.WriteAll(reinterpret_cast<const uint8_t*>(ehlo), sizeof ehlo - 1, 5000));
        ASSERT_TRUE(channel.ReadSmtpReply(pending, &code, &status, transcript, 4000));
        EXPECT_EQ(code, 250);
        EXPECT_EQ(Str(status), "HELP"); // the last line of the multi-line reply
        ASSERT_TRUE(channel.ReadSmtpReply(pending, &code, &status, transcript, 4000));
        EXPECT_EQ(code, 250);
        EXPECT_EQ(Str(status), "OK");
        // The lines before the last one, marked 250- with a dash, are logged too, though status
        // keeps just the last.
        EXPECT_NE(Str(transcript).find("S: 250-"), std::string::npos);
    });
}

// The IMAP and POP3 jobs write through here: a server that takes nothing
// ends the write by its time-out, and the channel says so.
TEST(EMMailChannelTest, AWriteTheServerNeverTakesEndsByItsTimeOut) {
    ztest::TestServer server;
    std::string error;
    ASSERT_TRUE(server.Start(ztest::StallServerSpec("channel-stall"), &error)) << error;
    // 8 << 20 is 8388608 bytes. It has to be more than the socket buffers on both ends can take,
    // or the write would succeed without the server reading anything.
    std::string big(8 << 20, 'a');
    emtest::RunJob(kEMJobSync, [&](EMJobContext& c) {
        EMAccount a = emtest::TestAccount("127.0.0.1", uint16_t(server.Port()), 2);
        EMMailChannel channel(c.loop);
        ZString transcript, err;
        ASSERT_TRUE(channel.ConnectPlain(a, "127.0.0.1", a.recvPort, transcript, &err));
        // Taken after the connect so that only the write is timed, and from the steady clock,
        // which a change of the system time doesn't move.
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(channel.WriteAll(reinterpret_cast<const uint8_t*>(big.data()),
                                      int32_t(big.size()), 800));
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
        // Tells a time-out from other failed writes, which the plain false can't do.
        EXPECT_EQ(channel.LastWriteResult(), -2);
        // The 800 is the time-out given to WriteAll above; the two must change together.
        ztest::ExpectEndedByTimeOut(elapsed, 800, 300);
    });
}

} // namespace
