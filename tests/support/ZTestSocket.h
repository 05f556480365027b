// Loopback sockets for tests; nothing leaves 127.0.0.1, ports are picked
// by the kernel.
//  - Socket and Listener: blocking TCP for tests that talk to a server
//    themselves (engine tests against dovecot) or serve a reference client
//    (python's imaplib against an engine). Every wait has a time-out.
//  - Descriptor helpers for the event-loop and poller tests: connected
//    pairs, a refused connect, an idle UDP socket; every descriptor is
//    non-blocking and close-on-exec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ztest {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Connects to 127.0.0.1:port.
    bool Connect(int port, std::string* error);
    bool SendAll(const void* data, size_t length);
    bool SendAll(const std::string& data) { return SendAll(data.data(), data.size()); }
    // Waits up to timeoutMs for data: the count read, 0 at the end of the
    // stream, -1 on error or time-out.
    int Receive(uint8_t* buffer, int capacity, int timeoutMs);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A listening socket on 127.0.0.1 at a port the kernel picks.
class Listener {
public:
    Listener() = default;
    ~Listener() { Close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Listen(std::string* error);
    int Port() const { return m_port; }
    // One connection, or a closed socket after timeoutMs.
    Socket Accept(int timeoutMs);
    void Close();

private:
    int m_fd = -1;
    int m_port = 0;
};

struct FdPair {
    int a = -1;
    int b = -1;
    void Close();
};

// A connected Unix stream pair.
FdPair StreamPair();
// A connected TCP pair on 127.0.0.1 (client first, accepted side second).
FdPair TcpPair();
// A TCP socket whose non-blocking connect to a closed loopback port is in
// progress or already refused; -1 on failure.
int RefusedConnect();
// A UDP socket bound to 127.0.0.1 port 0 (idle: nothing arrives).
int IdleUdpSocket();

void WriteByte(int fd, char c = 'x');
// Bytes read until the socket would block (at most 4096).
int ReadAll(int fd);
void CloseFd(int fd);

} // namespace ztest
