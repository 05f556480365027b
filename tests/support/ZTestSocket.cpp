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

bool WaitReadable(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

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
    if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        *error = std::string("connect: ") + strerror(errno);
        Close();
        return false;
    }
    return true;
}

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

bool Listener::Listen(std::string* error) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_fd, 4) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        *error = std::string("listen: ") + strerror(errno);
        Close();
        return false;
    }
    m_port = ntohs(a.sin_port);
    return true;
}

Socket Listener::Accept(int timeoutMs) {
    if (m_fd < 0 || !WaitReadable(m_fd, timeoutMs)) return Socket();
    return Socket(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

void Listener::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

} // namespace ztest
