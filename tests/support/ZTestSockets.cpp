/*
 * Makes non-blocking loopback descriptors for network tests, and overrides environment variables
 * for a scope. The socket helpers let the kernel choose a port, read it back with PortOf and
 * connect to it; the caller owns what they return. ScopedEnv saves the old state on construction
 * and puts it back on destruction.
 */
#include "ZTestSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

uint16_t PortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

int TcpSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

} // namespace

// Resetting both to -1 makes a second call harmless, where a stale number could by then belong to
// another open file.
void FdPair::Close() {
    CloseFd(a);
    CloseFd(b);
    a = b = -1;
}

FdPair StreamPair() {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return {};
    return FdPair{fds[0], fds[1]};
}

FdPair TcpPair() {
    int listener = TcpSocket();
    sockaddr_in any = Loopback(0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        listen(listener, 4) != 0) {
        CloseFd(listener);
        return {};
    }
    sockaddr_in to = Loopback(PortOf(listener));
    int client = TcpSocket();
    connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int server = -1;
    // accept doesn't block here, so it is polled until the client's handshake is through. The
    // listener can close afterwards, as the accepted connection doesn't depend on it.
    for (int i = 0; i < 2000 && server < 0; ++i) {
        server = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (server < 0) usleep(1000);
    }
    CloseFd(listener);
    return FdPair{client, server};
}

int RefusedConnect() {
    // A port that was just free: bound, never listened on, closed.
    int probe = TcpSocket();
    sockaddr_in any = Loopback(0);
    if (bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        CloseFd(probe);
        return -1;
    }
    sockaddr_in to = Loopback(PortOf(probe));
    // Closing the probe before the connect leaves the port without a socket, so the kernel answers
    // with a refusal.
    CloseFd(probe);
    int fd = TcpSocket();
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        CloseFd(fd);
        return -1;
    }
    return fd;
}

int IdleUdpSocket() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in any = Loopback(0);
    if (fd >= 0) bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    return fd;
}

void WriteByte(int fd, char c) {
    ssize_t n = write(fd, &c, 1);
    (void)n;
}

// The count covers all rounds, so it can exceed the buffer size. Zero means that nothing was
// waiting, the peer closed or the read failed.
int ReadAll(int fd) {
    char buf[4096];
    int total = 0;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return total;
        total += int(n);
    }
}

void CloseFd(int fd) {
    if (fd >= 0) close(fd);
}

// The old value is copied because setenv may invalidate the pointer from getenv. m_had tells a
// variable that was empty from one that was unset.
ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    m_had = old != nullptr;
    if (old) m_saved = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Scopes for the same variable must end in reverse order, or an inner value comes back.
ScopedEnv::~ScopedEnv() {
    if (m_had)
        setenv(m_name.c_str(), m_saved.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace ztest
