// BSD sockets behind the ZSocket* calls: created close-on-exec, sends with
// MSG_NOSIGNAL, errno recorded the moment a call fails.
#include "ZNetLastErrorSlot.h"
#include "ZNetTestSeams.h"
#include "ZSockaddr.h"
#include "ZSocket.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// -1 lets ZNetHasIpv6Route probe the system; 0 and 1 force its answer.
std::atomic<int32_t> gIpv6RouteOverride{-1};

// A public IPv6 resolver; the probe only selects a route, it sends nothing.
constexpr const char* kIpv6ProbeAddress = "2001:4860:4860::8888";

// Must be called straight after the failed system call, before anything else can change errno.
bool Fail() {
    ZNetSetLastError(ZNetErrorFromCode(errno));
    return false;
}

int32_t FailCount() {
    ZNetSetLastError(ZNetErrorFromCode(errno));
    return -1;
}

// A negative length becomes the largest int32_t, so the count that recv or send returns still fits
// the int32_t result.
size_t LengthOf(int32_t length) {
    return size_t(length < 0 ? 0x7fffffff : length);
}

} // namespace

// Linux sockets need no process-wide set-up, so this cannot fail.
bool ZSocketStartup() {
    return true;
}

// A type other than datagram or raw gives a TCP socket. Raw sockets speak the family's ICMP and
// need a privilege, without which the call fails.
ZSocketHandle ZSocketCreate(bool ipv6, ZSocketType type) {
    int family = ipv6 ? int(AF_INET6) : int(AF_INET);
    int kind = SOCK_STREAM, protocol = IPPROTO_TCP;
    if (type == kZSocketDatagram) {
        kind = SOCK_DGRAM;
        protocol = IPPROTO_UDP;
    } else if (type == kZSocketRaw) {
        kind = SOCK_RAW;
        protocol = ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
    }
    // Setting close-on-exec within the call leaves no gap in which another thread's fork and exec
    // could inherit the descriptor.
    int fd = socket(family, kind | SOCK_CLOEXEC, protocol);
    if (fd < 0) return FailCount();
    return fd;
}

bool ZSocketSetNonBlocking(ZSocketHandle s, bool on) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return Fail();
    // Changes only O_NONBLOCK and keeps the other status flags; the second fcntl is skipped when
    // nothing changes.
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && fcntl(s, F_SETFL, wanted) != 0) return Fail();
    return true;
}

// On disables Nagle's algorithm, so small writes do not wait for earlier data to be acknowledged.
bool ZSocketSetNoDelay(ZSocketHandle s, bool on) {
    int value = on ? 1 : 0;
    if (setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0) return Fail();
    return true;
}

bool ZSocketSetReadLowWater(ZSocketHandle s, int32_t bytes) {
    int value = bytes > 1 ? bytes : 1;
    if (setsockopt(s, SOL_SOCKET, SO_RCVLOWAT, &value, sizeof value) != 0) return Fail();
    return true;
}

bool ZSocketBind(ZSocketHandle s, const ZSocketAddress& address) {
    sockaddr_storage sa;
    socklen_t length;
    if (!ZSockaddrFrom(address, &sa, &length)) {
        ZNetSetLastError(kZNetErrInvalidArgument);
        return false;
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), length) != 0) return Fail();
    return true;
}

// True only when connected at once. On a non-blocking socket, false with kZNetErrWouldBlock means
// the attempt goes on: wait until the socket is writable, then ask ZSocketGetError how it ended.
bool ZSocketConnect(ZSocketHandle s, const ZSocketAddress& address) {
    sockaddr_storage sa;
    socklen_t length;
    if (!ZSockaddrFrom(address, &sa, &length)) {
        ZNetSetLastError(kZNetErrInvalidArgument);
        return false;
    }
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), length) == 0) return true;
    // A non-blocking connect under way is the "would block" outcome.
    if (errno == EINPROGRESS) {
        // Stored directly, because the errno table would turn EINPROGRESS into kZNetErrInProgress.
        ZNetSetLastError(kZNetErrWouldBlock);
        return false;
    }
    return Fail();
}

// Returns a raw errno number, not a ZNetError; 0 means no error and -1 that the query failed.
// Reading SO_ERROR also clears it, so a second call does not repeat the error.
int32_t ZSocketGetError(ZSocketHandle s) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        ZNetSetLastError(ZNetErrorFromCode(errno));
        return -1;
    }
    return error;
}

// On a stream, 0 for a non-zero length means the peer has closed its sending side.
int32_t ZSocketRecv(ZSocketHandle s, void* buffer, int32_t length) {
    ssize_t n = recv(s, buffer, LengthOf(length), 0);
    return n < 0 ? FailCount() : int32_t(n);
}

// May take fewer bytes than given, leaving the rest to the caller. MSG_NOSIGNAL makes a broken
// connection an EPIPE failure instead of a SIGPIPE that could end the process.
int32_t ZSocketSend(ZSocketHandle s, const void* data, int32_t length) {
    ssize_t n = send(s, data, LengthOf(length), MSG_NOSIGNAL);
    return n < 0 ? FailCount() : int32_t(n);
}

void ZSocketClose(ZSocketHandle s) {
    if (s >= 0) close(s);
}

// Probes anew on each call unless an answer is forced, so the result follows network changes.
// Failing to create an IPv6 socket counts as no route.
bool ZNetHasIpv6Route() {
    int32_t forced = gIpv6RouteOverride.load(std::memory_order_relaxed);
    if (forced >= 0) return forced != 0;
    ZSocketHandle s = ZSocketCreate(true, kZSocketDatagram);
    if (s < 0) return false;
    ZSocketAddress probe;
    ZSocketAddress::Parse(&probe, kIpv6ProbeAddress, 53);
    sockaddr_storage sa;
    socklen_t length;
    // Calling connect directly leaves the thread's last error unchanged when there is no route.
    bool routed = ZSockaddrFrom(probe, &sa, &length) &&
                  connect(s, reinterpret_cast<sockaddr*>(&sa), length) == 0;
    close(s);
    return routed;
}

void ZNetSetIpv6RouteOverride(int32_t answer) {
    gIpv6RouteOverride.store(answer < 0 ? -1 : (answer ? 1 : 0), std::memory_order_relaxed);
}
