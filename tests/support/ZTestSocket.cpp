/*
 * Gives tests loopback sockets in two styles: owning classes that block with time-outs, and
 * helpers that hand out raw non-blocking descriptors. Socket and Listener close what they hold,
 * and poll before a receive or an accept to bound the wait. The helpers bind to port 0 and read
 * the kernel's choice back through PortOf; their caller closes the returned descriptors.
 */
#include "ZTestSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// True also for a hang-up or socket error, which the following recv or accept then reports. A
// signal restarts the wait with the full time-out.
bool WaitReadable(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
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

// Without the self check, moving a socket onto itself would close its descriptor and lose it.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool Socket::Connect(int port, std::string* error) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    // The error text is built before Close, since closing may change errno.
    if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        *error = std::string("connect: ") + strerror(errno);
        Close();
        return false;
    }
    return true;
}

// send may take only part of the data, so the loop moves on by the count it returns: of 10000
// bytes, 4000 taken leaves 6000 for the next round. MSG_NOSIGNAL makes a closed peer a false
// result instead of a SIGPIPE that ends the test.
bool Socket::SendAll(const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = send(m_fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

int Socket::Receive(uint8_t* buffer, int capacity, int timeoutMs) {
    if (m_fd < 0 || !WaitReadable(m_fd, timeoutMs)) return -1;
    ssize_t n;
    do
        n = recv(m_fd, buffer, size_t(capacity), 0);
    while (n < 0 && errno == EINTR);
    return int(n);
}

void Socket::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

// Can be called again: the former socket is closed first, and the new one gets its own port.
bool Listener::Listen(std::string* error) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_fd, 4) != 0) {
        *error = std::string("listen: ") + strerror(errno);
        Close();
        return false;
    }
    m_port = PortOf(m_fd);
    return true;
}

Socket Listener::Accept(int timeoutMs) {
    if (m_fd < 0 || !WaitReadable(m_fd, timeoutMs)) return Socket();
    // A failed accept gives -1, which makes a Socket that isn't open, the same result as a
    // time-out.
    return Socket(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

void Listener::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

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

// Connects and accepts on one thread. The client's connect returns at once, and the kernel
// finishes the handshake through the listen backlog.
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
    // The handshake may not be done yet, so accept is tried up to 2000 times, 1 ms apart, about
    // two seconds. If that fails, the second descriptor stays -1.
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
    CloseFd(probe);
    int fd = TcpSocket();
    // The usual result is an error, in progress or refused, and the caller watches the descriptor
    // for the outcome. Immediate success means something listens there, so the socket is of no
    // use.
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

// Ends when the socket would block, at the end of the stream or on an error, without telling
// which. 5000 waiting stream bytes can come as 4096 and 904, for a total of 5000. A blocking
// descriptor would wait for the peer to close.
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

} // namespace ztest
