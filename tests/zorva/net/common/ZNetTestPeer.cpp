/*
 * Plain blocking sockets play the remote end of a stream connection for the tests. A test opens a
 * listener with ListenLoopback, lets the code under test connect, takes the connection with
 * AcceptWithin, moves bytes with SendAllFd and ReceiveFd, and ends it with CloseQuietly or
 * CloseWithReset. SilentListener and RefusingPort build on the same listener to give addresses
 * where a connect hangs or is refused. Descriptors are handed out raw, so the test closes them;
 * SilentListener closes its own two.
 */
#include "ZNetTestPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

int ListenLoopback(int backlog, uint16_t* port, bool ipv6) {
    int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage sa{};
    socklen_t length;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
    }
    // The port sits at the same offset in sockaddr_in and sockaddr_in6, so one cast serves both
    // families. A zero or absent port leaves the choice to the kernel.
    if (port && *port) reinterpret_cast<sockaddr_in*>(&sa)->sin_port = htons(*port);
    // getsockname overwrites the requested address with the bound one, which is how a
    // kernel-chosen port gets back to the caller.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), length) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        close(fd);
        return -1;
    }
    if (port) *port = ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
    return fd;
}

int AcceptWithin(int listener, int timeoutMs) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// On Linux a backlog of 0 still leaves room for one finished connection. The filler takes that
// place and is never accepted, so the queue stays full while this object lives.
bool SilentListener::Open() {
    listener = ListenLoopback(0, &port);
    if (listener < 0) return false;
    filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

SilentListener::~SilentListener() {
    CloseQuietly(filler);
    CloseQuietly(listener);
}

uint16_t RefusingPort() {
    uint16_t port = 0;
    int fd = ListenLoopback(1, &port);
    CloseQuietly(fd);
    return port;
}

void CloseWithReset(int fd) {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset in
    // place of the normal end of stream.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

bool SendAllFd(int fd, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end
        // the test process. A send may take part of the data, hence the loop.
        ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

std::string ReceiveFd(int fd, size_t count, int timeoutMs) {
    using namespace std::chrono;
    auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    std::string out;
    char buffer[65536];
    while (out.size() < count) {
        // The time left is worked out anew for each wait, so a peer that trickles bytes cannot
        // stretch the call past its deadline.
        int left = int(duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) != 1) break;
        ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

void CloseQuietly(int fd) {
    if (fd >= 0) close(fd);
}

} // namespace ztest
