/*
 * One background thread accepts loopback clients and serves them in turn: it reads a request up to
 * the blank line, sends the scripted reply and, if there is a tunnel target, relays until one side
 * ends. Script, listener and port are set before the thread starts; the stored request is shared
 * with the test's thread under m_mutex. The loops wait in steps of 100 ms so that they notice
 * m_stop soon, which Stop relies on when it joins.
 */
#include "ZConnectPeer.h"

#include "ZNetTestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

namespace {

int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    CloseQuietly(fd);
    return -1;
}

// Also true when the peer has closed or failed, since poll reports that unasked; the read that
// follows then returns 0 or less.
bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

} // namespace

bool ConnectPeer::Start(const ConnectPeerScript& script) {
    m_script = script;
    m_listener = ListenLoopback(8, &m_port);
    if (m_listener < 0) return false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void ConnectPeer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    CloseQuietly(m_listener);
    // A second call, such as the destructor's after an explicit Stop, must not close a descriptor
    // number that may by then belong to something else.
    m_listener = -1;
}

std::string ConnectPeer::Request() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_request;
}

void ConnectPeer::Serve() {
    while (!m_stop) {
        int client = AcceptWithin(m_listener, 100);
        if (client < 0) continue;
        m_accepted++;
        ServeOne(client);
        CloseQuietly(client);
    }
}

void ConnectPeer::ServeOne(int client) {
    std::string request;
    char buffer[4096];
    while (!m_stop && request.find("\r\n\r\n") == std::string::npos) {
        if (!Readable(client, 100)) continue;
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, size_t(n));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = request.substr(0, request.find("\r\n\r\n") + 4);
    }
    if (m_script.reply.empty()) {
        // Silent: hold the connection until the client gives up.
        while (!m_stop && !(Readable(client, 100) && read(client, buffer, 1) <= 0)) {
        }
        return;
    }
    // Connected before the reply goes out, because the byte ahead may be added only if a server is
    // there. If the connection fails, the client still gets the bare reply and is then closed.
    int server = m_script.tunnelTo ? ConnectTo(m_script.tunnelTo) : -1;
    std::string reply = m_script.reply;
    if (server >= 0 && m_script.serverByteAhead)
        reply += std::string("\x16\x03\x03\x00\x01\x02", 6);
    SendAllFd(client, reply);
    if (server < 0) return;
    Relay(client, server);
    CloseQuietly(server);
}

// Both ways until either side closes; the server's first record loses the
// byte already sent ahead.
void ConnectPeer::Relay(int client, int server) {
    std::string first;
    bool rewritten = !m_script.serverByteAhead;
    char buffer[16384];
    while (!m_stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0) continue;
        if (p[0].revents) {
            ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0 || !SendAllFd(server, std::string(buffer, size_t(n)))) return;
        }
        if (!p[1].revents) continue;
        ssize_t n = read(server, buffer, sizeof buffer);
        if (n <= 0) return;
        if (rewritten) {
            if (!SendAllFd(client, std::string(buffer, size_t(n)))) return;
            continue;
        }
        first.append(buffer, size_t(n));
        if (first.size() < 6) continue;
        // Bytes 3 and 4 hold the record length, big-endian. The record goes out one byte shorter:
        // with length 122 the new header says 121 and the body starts at offset 6, behind the
        // ServerHello type already sent.
        size_t length = (uint8_t(first[3]) << 8) | uint8_t(first[4]);
        if (first[0] != 0x16 || first[5] != 0x02 || length < 2) return;
        // Waits for the complete record; whatever came after it in the buffer is sent along below.
        if (first.size() < 5 + length) continue;
        std::string header = first.substr(0, 3);
        header += char((length - 1) >> 8);
        header += char((length - 1) & 0xFF);
        if (!SendAllFd(client, header + first.substr(6))) return;
        rewritten = true;
    }
}

} // namespace ztest
