// A scripted HTTP CONNECT proxy for the tunnel tests: it records the request
// each client sends (up to its blank line) and answers with a scripted
// reply. In tunnel mode it then relays to a TLS server on 127.0.0.1 and
// sends the server's first TLS byte (the ServerHello's type) right behind
// the reply, in the same write, taking it out of the server's first record:
// the client must take it from the bytes it read with the reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ztest {

struct ConnectPeerScript {
    std::string reply;           // sent after the request; empty: never answers
    uint16_t tunnelTo = 0;       // relay to this port after the reply; 0: close
    bool serverByteAhead = true; // in tunnel mode, the first TLS byte rides with the reply
};

class ConnectPeer {
public:
    ConnectPeer() = default;
    ~ConnectPeer() { Stop(); }
    ConnectPeer(const ConnectPeer&) = delete;
    ConnectPeer& operator=(const ConnectPeer&) = delete;

    // Listens on 127.0.0.1 at a kernel-chosen port and serves every
    // connection with the script, one at a time.
    bool Start(const ConnectPeerScript& script);
    void Stop();
    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }
    // The last request received, up to and including its blank line.
    std::string Request();

private:
    void Serve();
    void ServeOne(int client);
    void Relay(int client, int server);

    ConnectPeerScript m_script;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::string m_request;
};

} // namespace ztest
