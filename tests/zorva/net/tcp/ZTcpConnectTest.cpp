// Connecting, as one table of edge cases: refused, silent then good, both
// refused, time-outs with no descriptor left, the local bind of another
// family, the preferred family, cancellation at entry and mid-race, and a
// stream that is already connected.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZCancelScope.h"
#include "ZCancelToken.h"
#include "ZNetResultCode.h"
#include "ZNetTestLoop.h"
#include "ZNetTestPeer.h"
#include "ZTcpStream.h"

namespace {

// Connects are raced against local peers that accept, refuse or stay silent, and judged by result,
// error, duration and descriptors left open. Each row of kCases names its peers in the order they
// are tried; Peers opens them and keeps the addresses, and the test calls ConnectAddress for one
// address or ConnectAny for several. Cancellation comes through a token, set before the call or by
// a second thread during it. A separate test covers calls that must fail without harming the
// stream or its existing connection.
enum Peer { kGood, kGood6, kRefuse, kSilent };

struct ConnectCase {
    const char* name;
    std::vector<Peer> peers;
    const char* bind; // local bind address, or null
    // 0 does not mean giving up at once: "cancelled mid-race" passes 0 and is still waiting when
    // the cancel comes after 100 ms.
    uint32_t timeoutMs;
    int32_t family;    // preferred family of the stream
    int cancelAfterMs; // -1: never; 0: before the call
    bool ok;
    // In the table 28 goes with time-outs, 45 with a local bind of the other family, and 7 with
    // the remaining failures.
    int32_t resultCode;
    // Errors are negative, so 1 cannot clash with a real one; the test then asks just for some
    // value below zero.
    ZNetError lastError; // 1: any
    // The bounds also pin the pace of the race. A silent first address holds the second back for
    // at least 200 ms ("silent then good"), while a refusal moves on at once, within 240 ms
    // ("refused then good").
    int minMs, maxMs;
    int wonPeer; // index of the peer that must accept, -1 none
};

// clang-format off
const ConnectCase kCases[] = {
    {"refused", {kRefuse}, nullptr, 0, 0, -1, false, 7, kZNetErrRefused, 0, 500, -1},
    {"silent then good", {kSilent, kGood}, nullptr, 5000, 0, -1, true, 0, 0, 200, 1500, 1},
    {"both refuse", {kRefuse, kRefuse}, nullptr, 5000, 0, -1, false, 7, kZNetErrRefused, 0, 240, -1},
    {"refused then good", {kRefuse, kGood}, nullptr, 5000, 0, -1, true, 0, 0, 0, 240, 1},
    {"time-out in the race", {kSilent, kSilent}, nullptr, 600, 0, -1, false, 28, kZNetErrTimedOut, 550, 1500, -1},
    {"time-out of one address", {kSilent}, nullptr, 400, 0, -1, false, 28, kZNetErrTimedOut, 350, 1500, -1},
    {"bind of the other family", {kGood}, "::1", 2000, 0, -1, false, 45, 1, 0, 500, -1},
    {"bind of the other family, race", {kGood, kGood}, "::1", 2000, 0, -1, false, 45, 1, 0, 500, -1},
    {"bind of the right family", {kGood}, "127.0.0.1", 2000, 0, -1, true, 0, 0, 0, 500, 0},
    {"only IPv6 on an IPv4 stream", {kGood6}, nullptr, 2000, 4, -1, false, 7, 1, 0, 500, -1},
    {"IPv4 kept from a mixed list", {kGood6, kGood}, nullptr, 2000, 4, -1, true, 0, 0, 0, 500, 1},
    {"cancelled at entry", {kGood}, nullptr, 2000, 0, 0, false, 7, kZNetErrCancelled, 0, 240, -1},
    {"cancelled mid-race", {kSilent, kSilent, kSilent}, nullptr, 0, 0, 100, false, 7, kZNetErrCancelled, 50, 600, -1},
    {"cancelled on one address", {kSilent}, nullptr, 0, 0, 100, false, 7, kZNetErrCancelled, 50, 600, -1},
};
// clang-format on

// The listeners behind one case.
struct Peers {
    std::vector<ZSocketAddress> addresses;
    // Holds one entry per peer, with -1 where there is nothing to accept on, so that wonPeer can
    // be used as an index.
    std::vector<int> listeners;
    std::vector<ztest::SilentListener*> silent;
    ~Peers() {
        for (int fd : listeners)
            ztest::CloseQuietly(fd);
        for (auto* s : silent)
            delete s;
    }
    bool Add(Peer peer) {
        uint16_t port = 0;
        ZSocketAddress a;
        if (peer == kGood || peer == kGood6) {
            int fd = ztest::ListenLoopback(4, &port, peer == kGood6);
            if (fd < 0) return false;
            listeners.push_back(fd);
            ZSocketAddress::Parse(&a, peer == kGood6 ? "::1" : "127.0.0.1", port);
        } else if (peer == kRefuse) {
            listeners.push_back(-1);
            ZSocketAddress::Parse(&a, "127.0.0.1", ztest::RefusingPort());
        } else {
            auto* s = new ztest::SilentListener();
            // Stored before Open is tried, so the destructor frees it even when Open fails.
            silent.push_back(s);
            listeners.push_back(-1);
            if (!s->Open()) return false;
            ZSocketAddress::Parse(&a, "127.0.0.1", s->port);
        }
        addresses.push_back(a);
        return true;
    }
};

TEST(ZTcpConnectTest, EdgeCases) {
    for (const ConnectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Peers peers;
        for (Peer p : c.peers)
            ASSERT_TRUE(peers.Add(p));
        ztest::NetLoop loop;
        ZCancelToken* token = nullptr;
        ZCancelToken::Create(&token);
        if (c.cancelAfterMs == 0) ZCancelToken::Cancel(token);
        std::thread canceller;
        if (c.cancelAfterMs > 0)
            canceller = std::thread([&] {
                // This sleep begins before the test takes its start time, so the measured time can
                // fall below 100 ms; the rows that use it ask for 50.
                std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
                ZCancelToken::Cancel(token);
            });
        // Taken once the peers are open and before the stream exists, so that a difference later
        // on comes from the connect.
        int fdsBefore = ztest::OpenFdCount();
        int fdsDuring = -1;
        bool ok = false;
        int64_t elapsed = 0;
        ZTcpStream stream(loop.Loop());
        stream.SetPreferredFamily(c.family);
        if (c.bind) stream.SetLocalBind(ZString::FromCString(c.bind), 0);
        loop.Run([&] {
            // The token reaches the connect through this scope and not as an argument, so the
            // scope must be open in the coroutine that makes the call.
            ZCancelScope scope(token);
            int64_t start = ztest::NowMs();
            ok = peers.addresses.size() == 1
                     ? stream.ConnectAddress(peers.addresses[0], c.timeoutMs)
                     : stream.ConnectAny(peers.addresses.data(), int32_t(peers.addresses.size()),
                                         c.timeoutMs);
            elapsed = ztest::NowMs() - start;
            // Counted as soon as the call returns, while the stream is still alive: the sockets
            // that lost the race must be closed by then, not at some later turn of the loop.
            fdsDuring = ztest::OpenFdCount();
        });
        // The thread uses the token, so it must have ended before the release below.
        if (canceller.joinable()) canceller.join();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(stream.ResultCode(), c.resultCode);
        if (c.lastError != 1) {
            EXPECT_EQ(stream.LastError(), c.lastError);
        } else {
            EXPECT_LT(stream.LastError(), 0);
        }
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        // Only the winner's socket is left, or none.
        EXPECT_EQ(fdsDuring, fdsBefore + (ok ? 1 : 0));
        if (c.wonPeer >= 0) {
            // The accept can come this late because the kernel completes the connection in the
            // listener's queue.
            int accepted = ztest::AcceptWithin(peers.listeners[size_t(c.wonPeer)], 1000);
            EXPECT_GE(accepted, 0);
            ztest::CloseQuietly(accepted);
        }
        ZCancelToken::Release(token);
    }
}

TEST(ZTcpConnectTest, WrongCallsAndASecondConnect) {
    ztest::NetLoop loop;
    uint16_t port = 0;
    int listener = ztest::ListenLoopback(4, &port);
    ASSERT_GE(listener, 0);
    // Used outside Run, where no coroutine can be suspended; both kinds of connect must report
    // failure there.
    ZTcpStream outside(loop.Loop());
    EXPECT_FALSE(outside.Connect("127.0.0.1", port, 1000));
    EXPECT_EQ(outside.ResultCode(), kZNetResultCouldNotConnect);
    ZSocketAddress to;
    ZSocketAddress::Parse(&to, "127.0.0.1", port);
    EXPECT_FALSE(outside.ConnectAddress(to, 1000));
    EXPECT_EQ(outside.ResultCode(), kZNetResultCouldNotConnect);
    loop.Run([&] {
        ZTcpStream stream(loop.Loop());
        EXPECT_FALSE(stream.Connect(nullptr, port, 1000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultCouldNotConnect);
        EXPECT_FALSE(stream.ConnectAny(&to, 0, 1000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultCouldNotConnect);
        // The same stream connects after two rejected calls, so a bad argument must not use it up.
        EXPECT_TRUE(stream.Connect("127.0.0.1", port, 1000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultOk);
        // A second connect changes the result code to a failure but must leave the open connection
        // alone, as the exchange below shows.
        EXPECT_FALSE(stream.Connect("127.0.0.1", port, 1000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultCouldNotConnect);
        // The temporary vector lives until the whole expression is done, which covers the time the
        // call may spend suspended.
        EXPECT_FALSE(stream.ConnectAny(std::vector<ZSocketAddress>{to, to}.data(), 2, 1000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultCouldNotConnect);
        // The first connection still works.
        int peer = ztest::AcceptWithin(listener, 1000);
        EXPECT_EQ(stream.Write("ok", 2), 2);
        EXPECT_EQ(ztest::ReceiveFd(peer, 2, 1000), "ok");
        ztest::CloseQuietly(peer);
        // An unresolvable literal family and a bad port are the resolver's.
        ZTcpStream v6(loop.Loop());
        v6.SetPreferredFamily(6);
        EXPECT_FALSE(v6.Connect("127.0.0.1", port, 1000));
        EXPECT_EQ(v6.ResultCode(), kZNetResultNotResolved);
    });
    ztest::CloseQuietly(listener);
}

} // namespace
