// The socket layer: errno mapped by meaning, the last error taken where a
// call fails, non-blocking connects, lookups against the system's own
// answers, and the IPv6 route seam.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "ZNetLookup.h"
#include "ZNetTestPeer.h"
#include "ZNetTestSeams.h"
#include "ZSocket.h"
#include "ZTestSupport.h"
#include <fcntl.h>

namespace {

// The expected values are written as numbers, so renumbering the error codes fails here. ENOMEM
// and ENOBUFS share -31. Zero, a negative number, an unknown number and an errno without a meaning
// of its own (ESRCH) all give -1.
TEST(ZSocketTest, ErrnoMapsByMeaning) {
    const struct {
        int32_t number;
        ZNetError error;
    } cases[] = {
        {ETIMEDOUT, -2},
        {ECANCELED, -3},
        {ECONNREFUSED, -4},
        {ECONNRESET, -5},
        {ECONNABORTED, -6},
        {EHOSTUNREACH, -7},
        {ENETUNREACH, -8},
        {ENETDOWN, -9},
        {ENOTCONN, -10},
        {EISCONN, -11},
        {EALREADY, -12},
        {ESHUTDOWN, -13},
        {EPIPE, -14},
        {EADDRINUSE, -15},
        {EADDRNOTAVAIL, -16},
        {EAFNOSUPPORT, -17},
        {ENOTSOCK, -18},
        {EMSGSIZE, -19},
        {EAGAIN, -20},
        {EINTR, -21},
        {EINVAL, -22},
        {EACCES, -23},
        {EPERM, -24},
        {ENOENT, -25},
        {EEXIST, -26},
        {ENOTDIR, -28},
        {ENOTEMPTY, -29},
        {EMFILE, -30},
        {ENOMEM, -31},
        {ENOBUFS, -31},
        {ENOSPC, -32},
        {EROFS, -33},
        {EBUSY, -34},
        {ENAMETOOLONG, -35},
        {ELOOP, -36},
        {EXDEV, -37},
        {EIO, -39},
        {EBADF, -40},
        {0, -1},
        {-4, -1},
        {12345, -1},
        {ESRCH, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZNetErrorFromCode(c.number), c.error) << c.number;
}

// One connection is reset by its peer and then used twice: the receive reports the reset, and the
// send after it reports a broken pipe.
TEST(ZSocketTest, LastErrorOfAResetReceiveAndNoSignalOnSend) {
    uint16_t port = 0;
    int listener = ztest::ListenLoopback(1, &port);
    ASSERT_GE(listener, 0);
    ZSocketHandle s = ZSocketCreate(false, kZSocketStream);
    ASSERT_GE(s, 0);
    ZSocketAddress to;
    ZSocketAddress::Parse(&to, "127.0.0.1", port);
    ASSERT_TRUE(ZSocketConnect(s, to));
    int server = ztest::AcceptWithin(listener, 2000);
    ASSERT_GE(server, 0);
    // The accepted connection does not depend on its listener, so this one can go early.
    ztest::CloseQuietly(listener);
    ztest::CloseWithReset(server);
    // Waits until the reset has arrived; a reset makes the socket readable, and the receive then
    // returns its error at once.
    pollfd p{s, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    uint8_t buffer[16];
    // Receiving also takes the pending reset off the socket, which is why the send further down
    // sees a broken pipe and not the reset again.
    EXPECT_EQ(ZSocketRecv(s, buffer, sizeof buffer), -1);
    EXPECT_EQ(ZNetLastError(), kZNetErrReset);
    // A send to the dead peer: an error, and no SIGPIPE pending.
    sigset_t block, old, pending;
    // While blocked, a SIGPIPE would stay pending where sigpending can see it, rather than end the
    // process. The old mask is put back afterwards.
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    EXPECT_EQ(ZSocketSend(s, "abc", 3), -1);
    EXPECT_EQ(ZNetLastError(), kZNetErrBrokenPipe);
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ZSocketClose(s);
}

TEST(ZSocketTest, NonBlockingConnectWouldBlockThenCompletes) {
    uint16_t port = 0;
    int listener = ztest::ListenLoopback(1, &port);
    ASSERT_GE(listener, 0);
    ZSocketHandle s = ZSocketCreate(false, kZSocketStream);
    ASSERT_TRUE(ZSocketSetNonBlocking(s, true));
    ASSERT_TRUE(ZSocketSetNoDelay(s, true));
    ZSocketAddress to;
    ZSocketAddress::Parse(&to, "127.0.0.1", port);
    // A connect on loopback may finish at once, so both outcomes are accepted; the wait applies
    // just to the unfinished one.
    if (!ZSocketConnect(s, to)) {
        EXPECT_EQ(ZNetLastError(), kZNetErrWouldBlock);
        pollfd p{s, POLLOUT, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
    }
    // Becoming writable says that the connect has ended, not how. The socket's own error tells: 0
    // means connected.
    EXPECT_EQ(ZSocketGetError(s), 0);
    EXPECT_EQ(fcntl(s, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ZSocketClose(s);
    ztest::CloseQuietly(listener);
    // A wrong kind fails without a system call.
    ZSocketAddress none;
    ZSocketAddress::Clear(&none);
    EXPECT_FALSE(ZSocketBind(s, none));
    EXPECT_EQ(ZNetLastError(), kZNetErrInvalidArgument);
    // An invalid handle gives -1, which keeps it apart from the 0 of a healthy socket, and sets
    // the last error as well.
    EXPECT_EQ(ZSocketGetError(-1), -1);
    EXPECT_EQ(ZNetLastError(), kZNetErrBadHandle);
}

std::string Text(const ZSocketAddress& a) {
    // INET6_ADDRSTRLEN has room for the longest IPv6 text and its terminator, so IPv4 fits too.
    char buffer[INET6_ADDRSTRLEN];
    inet_ntop(a.kind == 6 ? AF_INET6 : AF_INET, a.address, buffer, sizeof buffer);
    return buffer;
}

TEST(ZSocketTest, LocalhostInTheOrderOfGetent) {
    int exitCode = -1;
    std::string out = ztest::RunCommand("getent ahosts localhost", "", &exitCode);
    ASSERT_EQ(exitCode, 0);
    std::vector<std::string> expected;
    std::istringstream lines(out);
    std::string address, type;
    while (lines >> address >> type) {
        if (type == "STREAM") expected.push_back(address);
        std::getline(lines, type);
    }
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> ours;
    ZSocketAddressList* list = ZNetGetAddrInfo("localhost", 143, 0);
    for (ZSocketAddressList* n = list; n; n = n->next) {
        EXPECT_EQ(n->address.port, 143);
        ours.push_back(Text(n->address));
    }
    ZSocketAddressList::Free(list);
    // Comparing the vectors checks the order as well as the addresses.
    EXPECT_EQ(ours, expected);
}

// Names the machine's files answer; names that would reach a DNS server
// are checked in the private network (ZNetPrivateNetworkTest).
TEST(ZSocketTest, NameInfoOfLoopbackAsPythonSeesIt) {
    int exitCode = -1;
    // Python asks the same system function, so the test holds whatever name this machine gives to
    // 127.0.0.1.
    std::string expected = ztest::RunPython(
        "import socket\nprint(socket.getnameinfo(('127.0.0.1', 0), 0)[0], end='')", "", &exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_FALSE(expected.empty());
    ZSocketAddress loopback;
    ZSocketAddress::Parse(&loopback, "127.0.0.1", 0);
    char name[256];
    ASSERT_TRUE(ZNetGetNameInfo(loopback, name, sizeof name, false));
    EXPECT_EQ(name, expected);
    // Demanding a name changes nothing here, because the address has one.
    ASSERT_TRUE(ZNetGetNameInfo(loopback, name, sizeof name, true));
    EXPECT_EQ(name, expected);
    // Room for three characters and the terminator: "localhost" comes back as "loc", and the call
    // still succeeds. A null buffer or a size of 0 fails instead.
    char small[4];
    EXPECT_TRUE(ZNetGetNameInfo(loopback, small, sizeof small, false));
    EXPECT_EQ(small, expected.substr(0, 3));
    EXPECT_FALSE(ZNetGetNameInfo(loopback, nullptr, 8, false));
    EXPECT_FALSE(ZNetGetNameInfo(loopback, small, 0, false));
}

TEST(ZSocketTest, Ipv6RouteSeam) {
    ZNetSetIpv6RouteOverride(1);
    EXPECT_TRUE(ZNetHasIpv6Route());
    ZNetSetIpv6RouteOverride(0);
    EXPECT_FALSE(ZNetHasIpv6Route());
    // Back to -1, so the forced answer does not stay in place for other tests in the process.
    ZNetSetIpv6RouteOverride(-1);
}

} // namespace
