// The far side of the stream tests, in plain blocking sockets on 127.0.0.1:
// listeners (a full one stands for a silent address), accepted peers, and a
// close that resets the connection.
#pragma once

#include <cstdint>
#include <string>

namespace ztest {

// A listener on 127.0.0.1 (or ::1) at a kernel-chosen port; -1 on failure.
int ListenLoopback(int backlog, uint16_t* port, bool ipv6 = false);
// An accepted connection within timeoutMs, blocking; -1 on time-out.
int AcceptWithin(int listener, int timeoutMs);
// A listener whose backlog is full: further connects get no answer.
struct SilentListener {
    int listener = -1;
    int filler = -1;
    uint16_t port = 0;
    bool Open();
    ~SilentListener();
};
// A port on 127.0.0.1 that refuses (was free a moment ago).
uint16_t RefusingPort();
// Closes with SO_LINGER 0, so the peer sees a reset.
void CloseWithReset(int fd);
bool SendAllFd(int fd, const std::string& data);
// Reads until `count` bytes or end of stream or timeoutMs.
std::string ReceiveFd(int fd, size_t count, int timeoutMs);
void CloseQuietly(int fd);

} // namespace ztest
