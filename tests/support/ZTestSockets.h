// Sockets for the network tests: pairs, loopback TCP on 127.0.0.1 at a port
// the kernel picks, and a connect the kernel refuses. Every descriptor is
// non-blocking and close-on-exec. Nothing leaves the loopback interface.
#pragma once

#include <cstdint>
#include <string>

namespace ztest {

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

// Sets an environment variable for its scope (null value: unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_saved;
    bool m_had;
};

} // namespace ztest
