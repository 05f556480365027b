// tshark decrypts a session of ours with nothing but our key log: a relay
// records the bytes between our client and openssl s_server (-rev), they
// become a capture through text2pcap, and tshark's TLS stream shows the
// plaintext both ways; without the key log it does not.
#include "ZTlsConnection.h"
#include "ZTlsKeyLogSeam.h"

#include "ZNetTestLoop.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestPki.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ztest;

// Relays one connection from a loopback listener to `port`, keeping every
// chunk with its direction ('O' from the client, 'I' to it).
class Relay {
public:
    // The port in `a` is zero, so the kernel picks a free one and getsockname reads it back. The
    // thread starts last, because Run uses the listener and target set before it.
    explicit Relay(uint16_t port) : m_target(port) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listener, 1);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Relay() {
        // The thread has to end before the listener is closed, as it may still be polling it.
        Join();
        close(m_listener);
    }
    // Waits until the relayed connection has ended.
    void Join() {
        // The test joins by hand and the destructor joins again; the check makes the second call
        // do nothing.
        if (m_thread.joinable()) m_thread.join();
    }
    uint16_t Port() const { return port_; }
    // text2pcap's input: per chunk a direction line and offset-hex lines.
    std::string Hexdump() const {
        // Call this only after Join: the relay thread appends to m_chunks without a lock.
        std::string text;
        char line[24];
        for (const auto& [direction, bytes] : m_chunks) {
            text += direction;
            for (size_t i = 0; i < bytes.size(); i++) {
                if (i % 16 == 0) {
                    snprintf(line, sizeof line, "\n%06zx", i);
                    text += line;
                }
                snprintf(line, sizeof line, " %02x", bytes[i]);
                text += line;
            }
            text += "\n";
        }
        return text;
    }

private:
    void Run() {
        pollfd wait{m_listener, POLLIN, 0};
        // If no client comes within ten seconds the thread ends, so Join cannot hang on a test
        // that never connected.
        if (poll(&wait, 1, 10000) != 1) return;
        int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_target);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (client >= 0 && connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            std::vector<uint8_t> buffer(65536);
            for (bool open = true; open && poll(p, 2, 10000) > 0;) {
                for (int i = 0; i < 2 && open; i++) {
                    // POLLHUP counts as readable too, so that the read below sees the end of the
                    // stream.
                    if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
                    ssize_t n = read(p[i].fd, buffer.data(), buffer.size());
                    // Index 1 - i is the other side. End of stream, an error or a short write on
                    // either side ends the relay for both directions.
                    open = n > 0 && write(p[1 - i].fd, buffer.data(), size_t(n)) == n;
                    // Only chunks that were passed on completely are recorded, so the capture
                    // matches what the peers received.
                    if (open)
                        m_chunks.push_back(
                            {i == 0 ? 'O' : 'I', {buffer.begin(), buffer.begin() + n}});
                }
            }
        }
        if (client >= 0) close(client);
        close(server);
    }

    uint16_t m_target, port_ = 0;
    int m_listener = -1;
    std::thread m_thread;
    std::vector<std::pair<char, std::vector<uint8_t>>> m_chunks;
};

TEST(ZTlsKeyLogTshark, DecryptsOurSessionWithOurKeyLog) {
    std::string dir = MakeTempDir("keylog-tshark");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(MakeTestPki(dir), "");
    TestServer server;
    ServerSpec spec;
    spec.name = "s_server";
    // With -rev the server sends each line back reversed, so the two directions carry different
    // texts that can be told apart in the decrypted stream.
    spec.argv = {"openssl",         "s_server", "-quiet",          "-rev",
                 "-tls1_3",         "-cert",    dir + "/leaf.pem", "-key",
                 dir + "/leaf.key", "-accept",  "127.0.0.1:{port}"};
    std::string error;
    ASSERT_TRUE(server.Start(spec, &error)) << error;
    std::string keyLog = dir + "/ours.log";
    std::string hexdump;
    {
        // The scope ends the variable, relay and loop before the tools below run; these get the
        // key log only through their arguments.
        ScopedEnv env("SSLKEYLOGFILE", keyLog.c_str());
        ZTlsKeyLogForgetDecision();
        Relay relay(uint16_t(server.Port()));
        NetLoop net;
        std::string echoed;
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            // No trust anchor is added here, so the test certificate would be refused otherwise.
            c.SetInsecure(true);
            if (!c.ConnectWithServerName("127.0.0.1", relay.Port(), "localhost", 5000)) return;
            c.Write("plaintext ping\n", 15);
            char buffer[32];
            // The reply may come in pieces, so it is collected until its 15 bytes are there. The
            // size is tested first, which avoids waiting for a read that would bring nothing.
            for (int32_t n; echoed.size() < 15 && (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
                echoed.append(buffer, size_t(n));
            c.Close();
        });
        ASSERT_EQ(echoed, "gnip txetnialp\n");
        ZTlsKeyLogForgetDecision();
        // The client's Close ends the relay, and only after the join are the recorded chunks
        // complete.
        relay.Join();
        hexdump = relay.Hexdump();
    }
    FILE* f = fopen((dir + "/session.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fwrite(hexdump.data(), 1, hexdump.size(), f);
    fclose(f);
    int code = 0;
    std::string out = RunCommand("text2pcap -q -D -T 50000,443 " + dir + "/session.txt " + dir +
                                     "/session.pcap 2>&1",
                                 "", &code);
    ASSERT_EQ(code, 0) << out;
    std::string follow = "tshark -n -r " + dir + "/session.pcap -q -z follow,tls,ascii,0 2>&1";
    // The same command as the control run below, plus the key log file, so the log is the only
    // difference between the two.
    std::string decrypted = RunCommand(follow + " -o tls.keylog_file:" + keyLog, "", &code);
    EXPECT_EQ(code, 0) << decrypted;
    EXPECT_NE(decrypted.find("plaintext ping"), std::string::npos) << decrypted;
    EXPECT_NE(decrypted.find("gnip txetnialp"), std::string::npos) << decrypted;
    // Without the key log the plaintext must stay hidden; this shows that the match above came
    // from decryption and not from readable bytes in the capture.
    std::string sealed = RunCommand(follow, "", &code);
    EXPECT_EQ(sealed.find("plaintext ping"), std::string::npos) << sealed;
    RemoveTree(dir);
}

} // namespace
