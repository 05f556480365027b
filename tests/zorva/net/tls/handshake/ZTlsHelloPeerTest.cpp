// The first round trip against the scripted peer, one table: which group
// the server picks, an unknown group (which fails before the ServerHello is
// accepted), a cached ticket offered with a binder the peer checks, and
// HelloRetryRequests: answered for a group listed without a share (the peer
// checks that the second ClientHello changed nothing else, and the binder
// over the new transcript; a ChangeCipherSpec may follow the request),
// refused for any other group, twice, or when the ServerHello then takes
// another suite or group.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsTicketCache.h"

#include "ZNetTestLoop.h"
#include "ZSocketAddress.h"
#include "ZSysClock.h"
#include "ZTcpStream.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace ztest;

// Replaces the group of the ServerHello's key_share.
std::function<void(TlsBytes&)> KeyShareGroup(uint16_t group) {
    return [group](TlsBytes& body) {
        size_t at = 35 + body[34] + 3;
        for (at += 2; at + 4 <= body.size();) {
            uint16_t type = uint16_t(body[at] << 8 | body[at + 1]);
            size_t length = size_t(body[at + 2] << 8 | body[at + 3]);
            if (type == 51) {
                body[at + 4] = uint8_t(group >> 8);
                body[at + 5] = uint8_t(group);
                return;
            }
            at += 4 + length;
        }
    };
}

struct HelloRow {
    const char* name;
    TlsPeerStep peer;
    int32_t ticketPsk = 0; // length of a cached ticket's PSK; 0 for none
    bool accepted = true, pskAccepted = false, hybrid = false;
    uint16_t suite = 0x1301;
};

TEST(ZTlsHelloPeer, Table) {
    static const TlsBytes psk32 = SeededBytes(81, 32), psk48 = SeededBytes(82, 48);
    TlsPeerOptions x25519, p256, hybridGroup, unknown, resumed32, resumed48, otherIdentity;
    TlsPeerOptions retry384, retry521, retryCookie, retryResumed, retryOtherHash, suite1301,
        suite1302, group384, x25519After;
    p256.group = 0x17;
    retry384.helloRetryGroup = 0x18;
    retry521.helloRetryGroup = 0x19;
    retryCookie.helloRetryGroup = 0x18;
    retryCookie.helloRetryCookie = SeededBytes(83, 300);
    retryResumed.helloRetryGroup = 0x19;
    retryResumed.psk = &psk32;
    // A SHA-256 ticket cannot be taken once the retry chose a SHA-384 suite.
    retryOtherHash.helloRetryGroup = 0x18;
    retryOtherHash.suite = 0x1302;
    retryOtherHash.psk = &psk48;
    suite1301.suite = 0x1301;
    suite1302.suite = 0x1302;
    suite1302.group = 0x18;
    group384.group = 0x18;
    x25519After.group = 0x1D;
    hybridGroup.group = 0x11EC;
    unknown.editServerHello = KeyShareGroup(0x18);
    resumed32.psk = &psk32;
    resumed48.psk = &psk48;
    resumed48.suite = 0x1302;
    otherIdentity.psk = &psk32;
    otherIdentity.pskIdentity = 1;
    for (TlsPeerOptions* o : {&x25519, &p256, &hybridGroup, &unknown, &resumed32, &resumed48,
                              &otherIdentity, &retry384, &retry521, &retryCookie, &retryResumed,
                              &retryOtherHash, &suite1302, &group384, &x25519After})
        o->readClientFlight = false;
    auto then = [](TlsPeerStep first, TlsPeerStep second) -> TlsPeerStep {
        return [=](TlsPeerSession& s) { return first(s) && second(s); };
    };
    const HelloRow rows[] = {
        {"hybrid offered, x25519 chosen", TlsPeer::Handshake(x25519)},
        {"secp256r1 chosen", TlsPeer::Handshake(p256)},
        {"hybrid chosen", TlsPeer::Handshake(hybridGroup), 0, true, false, true},
        {"HelloRetryRequest for secp384r1", TlsPeer::Handshake(retry384)},
        {"HelloRetryRequest for secp521r1", TlsPeer::Handshake(retry521)},
        {"HelloRetryRequest with a cookie", TlsPeer::Handshake(retryCookie)},
        {"HelloRetryRequest, then ChangeCipherSpec",
         then(then(TlsPeer::HelloRetryRequest(0x18),
                   TlsPeer::Send({TlsPeerRecord{20, {1}, false}}, TlsEpoch::kPlain)),
              TlsPeer::Handshake(group384))},
        {"HelloRetryRequest, then a ticket accepted", TlsPeer::Handshake(retryResumed), 32, true,
         true},
        {"HelloRetryRequest to SHA-384 drops a SHA-256 ticket", TlsPeer::Handshake(retryOtherHash),
         32, true, false, false, 0},
        {"HelloRetryRequest for secp256r1, already shared", TlsPeer::HelloRetryRequest(0x17), 0,
         false},
        {"HelloRetryRequest for x25519, already shared", TlsPeer::HelloRetryRequest(0x1D), 0,
         false},
        {"HelloRetryRequest for a group not listed", TlsPeer::HelloRetryRequest(0x1E), 0, false},
        {"HelloRetryRequest twice",
         then(TlsPeer::HelloRetryRequest(0x18), TlsPeer::HelloRetryRequest(0x19)), 0, false},
        {"ServerHello after the retry in another suite",
         then(TlsPeer::HelloRetryRequest(0x18, suite1301), TlsPeer::Handshake(suite1302)), 0, false,
         false, false, 0},
        {"ServerHello after the retry with another group",
         then(TlsPeer::HelloRetryRequest(0x18), TlsPeer::Handshake(x25519After)), 0, false},
        {"ServerHello for secp384r1 without a retry", TlsPeer::Handshake(group384), 0, false},
        {"unknown group", TlsPeer::Handshake(unknown), 0, false},
        {"ticket accepted", TlsPeer::Handshake(resumed32), 32, true, true},
        {"SHA-384 ticket accepted", TlsPeer::Handshake(resumed48), 48, true, true, false, 0x1302},
        {"another identity selected: full handshake", TlsPeer::Handshake(otherIdentity), 32, true,
         false},
    };
    for (const HelloRow& row : rows) {
        SCOPED_TRACE(row.name);
        TlsScriptedPeer peer;
        std::string log;
        ASSERT_TRUE(peer.Start({{row.peer}}, &log)) << log;
        NetLoop net;
        ZTlsTicketCache cache;
        bool accepted = !row.accepted, pskAccepted = false, hybrid = true;
        net.Run([&] {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), peer.Port());
            ASSERT_NE(stream, nullptr);
            ZTlsConnection c(net.Loop());
            c.SetCipherSuites(&row.suite, 1);
            if (row.ticketPsk) {
                c.ticketCache = &cache;
                ZTlsConnection same(nullptr);
                ZTlsConnectionSeam::ComputeTicketBinding(&same, "peer.test");
                const TlsBytes& psk = row.ticketPsk == 48 ? psk48 : psk32;
                const uint8_t ticket[] = {'t', 'k'};
                ASSERT_TRUE(cache.Store("peer.test", 0, ticket, 2, psk.data(), row.ticketPsk,
                                        row.suite, 60, 5, ZSysMonotonicMs(),
                                        ZTlsConnectionSeam::TicketBinding(&same)));
            }
            accepted = ZTlsConnectionSeam::RunHello13(&c, stream, "peer.test", 5000);
            pskAccepted = ZTlsConnectionSeam::PskAccepted(&c);
            hybrid = ZTlsConnectionSeam::HybridNegotiated(&c);
            // Let the peer send its whole flight before the connection closes.
            char drain[4096];
            while (stream->Read(drain, sizeof drain, 2000) > 0) {
            }
        });
        EXPECT_EQ(accepted, row.accepted);
        EXPECT_EQ(pskAccepted, row.pskAccepted);
        EXPECT_EQ(hybrid, row.hybrid);
        EXPECT_EQ(cache.Count(), 0); // an offered ticket is used once
        // The peer checks the binder; after a refused hello it may write to a closed socket.
        bool peerOk = peer.Finish(&log);
        if (row.accepted) {
            EXPECT_TRUE(peerOk) << log;
        }
    }
}

} // namespace
