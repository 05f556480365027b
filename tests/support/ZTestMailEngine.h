// A byte-fed mail engine on a loopback socket, for the IMAP and POP3
// tests: a client engine talking to a real server, and a server engine
// serving one connection to a reference client. Header only: the engines
// live in a library the test-support library does not link.
//
// Both engine families report "need more" as 1; a client's failure is 6, a
// server's "answered" 2 and its last answer (LOGOUT, QUIT) 3.
#pragma once

#include <cstdint>
#include <string>

#include "ZTestSocket.h"

namespace ztest {

template <typename Client>
struct EngineSession {
    Socket socket;
    Client client;
    std::string lastRaw; // bytes read for the last result

    bool Connect(int port, std::string* error) { return socket.Connect(port, error); }
    template <typename Bytes>
    bool Send(const Bytes& bytes) {
        return !bytes.IsNull() && socket.SendAll(bytes.Data(), size_t(bytes.Size()));
    }
    // Feeds the engine until it reports a result other than "need more";
    // 6 when the connection ends or stays silent for timeoutMs.
    int Read(int timeoutMs = 10000) {
        lastRaw.clear();
        int32_t consumed = 0;
        int r = client.OnServerData(nullptr, 0, &consumed);
        uint8_t buf[16384];
        while (r == 1) {
            int n = socket.Receive(buf, sizeof buf, timeoutMs);
            if (n <= 0) return 6;
            lastRaw.append(reinterpret_cast<const char*>(buf), size_t(n));
            r = client.OnServerData(buf, n, &consumed);
        }
        return r;
    }
};

// Serves one connection from the listener until the engine's last answer
// or the end of the stream. The engine answers one line per call; the rest
// of what was read waits in it.
template <typename Server, typename Bytes>
void ServeEngine(Listener& listener, Server& server) {
    Socket peer = listener.Accept(10000);
    if (!peer.IsOpen()) return;
    Bytes greeting = Server::Greeting();
    peer.SendAll(greeting.Data(), size_t(greeting.Size()));
    uint8_t buf[4096];
    for (;;) {
        int n = peer.Receive(buf, sizeof buf, 10000);
        if (n <= 0) return;
        Bytes reply;
        int32_t consumed = 0;
        int r = server.OnClientData(buf, n, &reply, &consumed);
        while (r == 2 || r == 3) {
            peer.SendAll(reply.Data(), size_t(reply.Size()));
            if (r == 3) return;
            r = server.OnClientData(nullptr, 0, &reply, &consumed);
        }
        if (r != 1) return;
    }
}

} // namespace ztest
