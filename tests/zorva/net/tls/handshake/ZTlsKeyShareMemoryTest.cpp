// The key shares of the first ClientHello follow the group each server
// chose before: openssl s_server speaking only X25519 gets the hybrid share
// once, then the classical shares alone (the hybrid group still listed);
// a server remembered as classical that now wants the hybrid group asks
// for it with a HelloRetryRequest and gets it, and is remembered so.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsGroupMemory.h"

#include "ZNetTestLoop.h"
#include "ZTestServer.h"
#include "ZTlsPeerMessages.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestData.h"
#include "ZTlsTestPki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ztest;

// The memory takes and returns these same 16-bit TLS group codes, so one constant serves for
// shares, lists and remembered groups.
constexpr uint16_t kHybrid = 0x11EC, kX25519 = 0x1D, kP256 = 0x17;

// Filled inside the event loop and returned by value, so the checks run after the connection is
// gone. After a failed connect, `echoed` stays empty.
struct Outcome {
    bool connected = false;
    uint16_t retryGroup = 0;
    bool hybrid = false;
    TlsClientHello hello; // the client's first, when no retry came
    std::string echoed;
};

// A verified connect for "localhost" to 127.0.0.1:port, one line echoed.
Outcome Connect(uint16_t port, const std::string& anchor, ZTlsGroupMemory* memory,
                const char* line) {
    Outcome out;
    NetLoop net;
    net.Run([&] {
        ZTlsConnection c(net.Loop());
        c.SetUseSystemTrustStore(false);
        // The size is passed explicitly because the anchor may be binary: one test hands in PEM
        // text, the other a DER root that can hold zero bytes.
        c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(anchor.data()), int32_t(anchor.size()));
        c.groupMemory = memory;
        out.connected = c.ConnectWithServerName("127.0.0.1", port, "localhost", 5000);
        // Read while the connection still exists and before the early return below, so a failed
        // connect reports them too.
        out.retryGroup = ZTlsConnectionSeam::RetryGroup(&c);
        out.hybrid = ZTlsConnectionSeam::HybridNegotiated(&c);
        // After a retry `hello` stays empty, so a test that compares its shares with a non-empty
        // list also fails if an unexpected HelloRetryRequest came.
        if (out.retryGroup == 0) {
            const ZBytes& hello = ZTlsConnectionSeam::ClientHello(&c);
            EXPECT_TRUE(out.hello.Parse(TlsBytes(hello.Data(), hello.Data() + hello.Size())));
        }
        int32_t length = int32_t(strlen(line));
        if (!out.connected || c.Write(line, length) != length) return;
        char buffer[64];
        // Counts bytes instead of looking for the newline, since the reply is as long as the line
        // in both tests, reversed or not. A reply may arrive in pieces; a read that returns zero
        // or less ends the loop.
        for (int32_t n;
             int32_t(out.echoed.size()) < length && (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
            out.echoed.append(buffer, size_t(n));
        c.Close();
    });
    return out;
}

// Keeps the order on the wire, so the comparisons below check the order of the shares as well as
// which are present.
std::vector<uint16_t> ShareGroups(const TlsClientHello& hello) {
    std::vector<uint16_t> groups;
    for (const TlsClientShare& share : hello.shares)
        groups.push_back(share.group);
    return groups;
}

// Looks at the listed groups, not the shares: a group listed without a share is one the server can
// still ask for with a HelloRetryRequest.
bool Lists(const TlsClientHello& hello, uint16_t group) {
    return std::find(hello.groups.begin(), hello.groups.end(), group) != hello.groups.end();
}

TEST(ZTlsKeyShareMemory, OpensslTakingOnlyX25519GetsTheHybridShareOnce) {
    TlsTestPki pki;
    std::string error;
    ASSERT_TRUE(pki.Make(&error)) << error;
    ServerSpec spec;
    spec.name = "s_server";
    spec.argv = {"openssl", "s_server",
                 "-quiet",  "-rev",
                 "-groups", "X25519",
                 "-cert",   pki.Path("leaf.pem"),
                 "-key",    pki.Path("leaf.key"),
                 "-accept", "127.0.0.1:{port}"};
    TestServer server;
    ASSERT_TRUE(server.Start(spec, &error)) << error;
    std::string ca = pki.Text("ca.pem");
    uint16_t port = uint16_t(server.Port());
    // Shared by the first two connects: the first one's handshake writes the entry that shapes the
    // second one's ClientHello.
    ZTlsGroupMemory memory;

    Outcome first = Connect(port, ca, &memory, "one\n");
    ASSERT_TRUE(first.connected);
    EXPECT_EQ(first.echoed, "eno\n");
    EXPECT_EQ(ShareGroups(first.hello), (std::vector<uint16_t>{kHybrid, kX25519, kP256}));
    EXPECT_EQ(memory.Recall("localhost", port), kX25519);

    Outcome second = Connect(port, ca, &memory, "two\n");
    ASSERT_TRUE(second.connected);
    EXPECT_EQ(second.echoed, "owt\n");
    EXPECT_EQ(second.retryGroup, 0);
    // X25519 still has its share here, so leaving out the hybrid one costs no extra round trip.
    EXPECT_EQ(ShareGroups(second.hello), (std::vector<uint16_t>{kX25519, kP256}));
    EXPECT_TRUE(Lists(second.hello, kHybrid));
    // The connects used "localhost"; the upper-case name must find the same entry.
    EXPECT_EQ(memory.Recall("LOCALHOST", port), kX25519);

    // Without a memory every ClientHello carries the hybrid share.
    Outcome plain = Connect(port, ca, nullptr, "three\n");
    ASSERT_TRUE(plain.connected);
    EXPECT_EQ(ShareGroups(plain.hello), (std::vector<uint16_t>{kHybrid, kX25519, kP256}));
}

TEST(ZTlsKeyShareMemory, AServerThatNowWantsTheHybridGroupAsksForIt) {
    std::string root;
    ASSERT_TRUE(ReadFile(SourceDir() + "/tests/zorva/net/tls/data/peer/ed25519-root.der", &root));
    TlsPeerOptions retry, hybrid;
    retry.helloRetryGroup = kHybrid;
    hybrid.group = kHybrid;
    // Declared before the peer, as are the options, because the peer's script holds references to
    // them and must be destroyed first.
    TlsClientHello retried;
    TlsScriptedPeer peer;
    std::string log;
    ASSERT_TRUE(peer.Start({{[&](TlsPeerSession& s) {
                                 bool ok = TlsPeer::Handshake(retry)(s);
                                 // Copied once the handshake step has ended, when the session
                                 // holds the second ClientHello, the one answering the retry. The
                                 // step's result is still returned, so a failed handshake is not
                                 // hidden.
                                 retried = s.clientHello;
                                 return ok;
                             },
                             TlsPeer::Echo(4)},
                            {TlsPeer::Handshake(hybrid), TlsPeer::Echo(4)}},
                           &log))
        << log;
    ZTlsGroupMemory memory;
    // Makes the first ClientHello leave out the hybrid share. Without this entry the share would
    // be sent at once, and the retry would name a group already shared, which the client refuses.
    memory.Remember("localhost", peer.Port(), kX25519);

    Outcome asked = Connect(peer.Port(), root, &memory, "abc\n");
    ASSERT_TRUE(asked.connected);
    EXPECT_EQ(asked.retryGroup, kHybrid);
    EXPECT_TRUE(asked.hybrid);
    EXPECT_EQ(asked.echoed, "abc\n");
    // The retry is answered with the requested share alone; the classical ones are dropped. The
    // echo comes after the copy in the peer's script, so `retried` is set by now.
    EXPECT_EQ(ShareGroups(retried), (std::vector<uint16_t>{kHybrid}));
    EXPECT_EQ(memory.Recall("localhost", peer.Port()), kHybrid);

    // Remembered as hybrid: the share goes in the first ClientHello again.
    Outcome next = Connect(peer.Port(), root, &memory, "def\n");
    ASSERT_TRUE(next.connected);
    EXPECT_EQ(next.retryGroup, 0);
    EXPECT_TRUE(next.hybrid);
    EXPECT_EQ(ShareGroups(next.hello), (std::vector<uint16_t>{kHybrid, kX25519, kP256}));
    EXPECT_TRUE(peer.Finish(&log)) << log;
}

TEST(ZTlsGroupMemory, KeepsTheLatestGroupPerServerWithinItsCapacity) {
    ZTlsGroupMemory memory;
    // Zero means that nothing is remembered, which is why it cannot be stored as a group below.
    EXPECT_EQ(memory.Recall("a.test", 443), 0);
    memory.Remember("a.test", 443, kX25519);
    memory.Remember("A.Test", 443, kHybrid); // the same server
    memory.Remember("a.test", 8443, kP256);
    memory.Remember("", 443, kX25519); // ignored
    memory.Remember("b.test", 443, 0); // ignored
    // Two entries: the name is compared without regard to case but the port is part of the key, so
    // the second call replaced the first and port 8443 got its own.
    EXPECT_EQ(memory.Count(), 2);
    EXPECT_EQ(memory.Recall("a.test", 443), kHybrid);
    EXPECT_EQ(memory.Recall("a.test", 8443), kP256);
    // Full: the least recently remembered server goes first.
    for (int i = 0; i < ZTlsGroupMemory::kCapacity; i++) {
        // Renewed before each new host, so this entry is never the oldest when room is needed.
        memory.Remember("a.test", 443, kHybrid);
        memory.Remember(("h" + std::to_string(i) + ".test").c_str(), 443, kX25519);
    }
    // With capacity C, the two old entries and h0 to h(C-3) fill the memory. The next host pushes
    // out a.test:8443 and the last one h0, leaving a.test:443 and h1 to h(C-1).
    EXPECT_EQ(memory.Count(), ZTlsGroupMemory::kCapacity);
    EXPECT_EQ(memory.Recall("a.test", 443), kHybrid);
    EXPECT_EQ(memory.Recall("a.test", 8443), 0);
    EXPECT_EQ(memory.Recall("h0.test", 443), 0);
    // Holds only while the capacity is at least 32, since the loop must reach i = 31 to store this
    // host.
    EXPECT_EQ(memory.Recall("h31.test", 443), kX25519);
}

} // namespace
