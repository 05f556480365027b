// Blocking TCP sockets on the loopback address for tests that talk to a
// server themselves (engine tests against dovecot) or serve a reference
// client (python's imaplib against an engine). Every wait has a time-out.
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

} // namespace ztest
