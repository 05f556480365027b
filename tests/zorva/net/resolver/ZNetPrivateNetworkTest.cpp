// Name lookups and connects in a network of the test's own: a slow DNS
// server (python3-dnslib) behind a private resolv.conf, names with one and
// two families, and the machine's real IPv6 route probe (no route there).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZNetLookup.h"
#include "ZNetResultCode.h"
#include "ZNetTestLoop.h"
#include "ZNetTestPeer.h"
#include "ZNetTestSeams.h"
#include "ZResolverService.h"
#include "ZSocket.h"
#include "ZTcpStream.h"
#include "ZTestNetns.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"

namespace {

// Inside: the DNS server for the whole test, as an unprivileged user.
class PrivateDns {
public:
    // Returns once the server has printed "ready", waiting up to ten seconds, so that no lookup is
    // sent before it can answer. The output has to be piped for this, and what was read before the
    // wait failed goes into the error text.
    bool Start(std::string* error) {
        ztest::ProcessOptions o;
        o.argv = {"/usr/bin/python3", ztest::SourceDir() + "/tests/zorva/net/data/private_dns.py"};
        o.runAsUser = "nobody";
        o.pipeStdout = true;
        if (!m_process.Start(o, error)) return false;
        std::string skipped;
        if (m_process.ReadUntil("ready", 10000, &skipped)) return true;
        *error = "DNS server did not start: " + skipped;
        return false;
    }

private:
    ztest::Process m_process;
};

// The first pass, outside the private network, runs the test again inside one, reports that run's
// exit code and returns. The second pass finds itself inside and goes on to the body. It has to be
// a macro: the return must leave the test itself, and dns must live until the end of the test's
// scope. The caller supplies the last semicolon.
#define RUN_IN_PRIVATE_NETWORK()                                                                   \
    if (!ztest::InPrivateNetwork()) {                                                              \
        std::string output;                                                                        \
        ASSERT_EQ(ztest::RerunInPrivateNetwork(ztest::PrivateNetwork(), &output), 0) << output;    \
        return;                                                                                    \
    }                                                                                              \
    PrivateDns dns;                                                                                \
    std::string dnsError;                                                                          \
    ASSERT_TRUE(dns.Start(&dnsError)) << dnsError

// With a connect time-out of 4000 ms the lookup may use 2000. The lower bound of 1950 leaves 50 ms
// for timer rounding, and the upper bound of 2400 is far enough below 4000 to show that the full
// time was not spent.
TEST(ZNetPrivateNetworkTest, SlowLookupGivesUpAtHalfTheConnectTimeOut) {
    RUN_IN_PRIVATE_NETWORK();
    ztest::NetLoop loop;
    loop.Run([&] {
        ZTcpStream stream(loop.Loop());
        int64_t start = ztest::NowMs();
        EXPECT_FALSE(stream.Connect("slow.test", 993, 4000));
        int64_t elapsed = ztest::NowMs() - start;
        EXPECT_EQ(stream.ResultCode(), kZNetResultNotResolved);
        EXPECT_GE(elapsed, 1950);
        EXPECT_LT(elapsed, 2400);
        EXPECT_GE(stream.NameLookupMs(), 1950);
    });
    // The answer that came too late still fills the cache.
    ZSocketAddress cached[4];
    int32_t count = 0;
    // Polls for up to about three seconds (300 times 10 ms). If the answer never arrives, count
    // stays 0 and the assertion below fails.
    for (int i = 0; i < 300 && !ZResolverService::LookupFast("slow.test", 0, cached, 4, &count);
         ++i)
        usleep(10000);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(cached[0].address[0], 127);
}

TEST(ZNetPrivateNetworkTest, LookupsOfUnknownNamesAndMissingFamilies) {
    RUN_IN_PRIVATE_NETWORK();
    EXPECT_EQ(ZNetGetAddrInfo("no-such-host.test", 1, 0), nullptr);
    EXPECT_EQ(ZNetLastError(), kZNetErrHostNotFound);
    // The name exists but has no IPv6 address, so asking for family 6 gives no list, while family
    // 4 gives a list of one.
    EXPECT_EQ(ZNetGetAddrInfo("v4only.test", 1, 6), nullptr);
    ZSocketAddressList* four = ZNetGetAddrInfo("v4only.test", 25, 4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->address.kind, 4);
    EXPECT_EQ(four->address.port, 25);
    EXPECT_EQ(four->address.address[3], 7);
    EXPECT_EQ(four->next, nullptr);
    ZSocketAddressList::Free(four);
    char name[256];
    ZSocketAddress seven;
    ZSocketAddress::Parse(&seven, "127.0.0.7", 0);
    // The last argument decides what happens to an address without a name: true demands a name, so
    // the call fails and leaves an empty string; false falls back to the address as text.
    EXPECT_FALSE(ZNetGetNameInfo(seven, name, sizeof name, true));
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(ZNetGetNameInfo(seven, name, sizeof name, false));
    EXPECT_STREQ(name, "127.0.0.7");
    // The real probe: this network has no route anywhere.
    EXPECT_FALSE(ZNetHasIpv6Route());
    ztest::NetLoop loop;
    loop.Run([&] {
        ZTcpStream stream(loop.Loop());
        EXPECT_FALSE(stream.Connect("no-such-host.test", 25, 3000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultNotResolved);
        ZTcpStream sixOnly(loop.Loop());
        // A preferred family is binding here: the stream does not fall back to the IPv4 address
        // that the name does have.
        sixOnly.SetPreferredFamily(6);
        EXPECT_FALSE(sixOnly.Connect("v4only.test", 25, 3000));
        EXPECT_EQ(sixOnly.ResultCode(), kZNetResultNotResolved);
    });
}

// Listeners on 127.0.0.1 and ::1 at one port: the family that connects
// first follows the route probe.
TEST(ZNetPrivateNetworkTest, BothFamiliesAlternateByTheRouteProbe) {
    RUN_IN_PRIVATE_NETWORK();
    // The first call gets a kernel-chosen port and stores it in port; the second finds it non-zero
    // and binds the same number on ::1. One connect to dual.test can then reach either listener.
    uint16_t port = 0;
    int four = ztest::ListenLoopback(8, &port);
    int six = ztest::ListenLoopback(8, &port, true);
    ASSERT_GE(four, 0);
    ASSERT_GE(six, 0);
    for (int route : {1, 0}) {
        SCOPED_TRACE(route);
        ZNetSetIpv6RouteOverride(route);
        ztest::NetLoop loop;
        int family = -1;
        loop.Run([&] {
            ZTcpStream stream(loop.Loop());
            // An ASSERT inside the lambda leaves just the lambda. family then keeps its -1, so the
            // check after Run fails too.
            ASSERT_TRUE(stream.Connect("dual.test", port, 3000));
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            getpeername(stream.Socket(), reinterpret_cast<sockaddr*>(&peer), &length);
            family = peer.ss_family;
        });
        EXPECT_EQ(family, route ? AF_INET6 : AF_INET);
        // Takes the connection out of the queue of the listener that should have received it: six
        // for route 1, four for route 0.
        ztest::CloseQuietly(ztest::AcceptWithin(route ? six : four, 1000));
    }
    // The override outlives the loop, so it goes back to -1 and the forced 0 does not reach later
    // tests.
    ZNetSetIpv6RouteOverride(-1);
    ztest::CloseQuietly(four);
    ztest::CloseQuietly(six);
}

} // namespace
