// Helpers of the POP3 engine tests: a client engine on a loopback socket,
// replays of recorded replies cut into pieces, and ZPOP3Server serving one
// connection for a reference client.
#pragma once

#include <string>
#include <vector>

#include "ZBytes.h"
#include "ZPOP3Client.h"
#include "ZPOP3Server.h"
#include "ZTestSocket.h"

namespace pop3test {

std::string Text(const ZBytes& bytes);
ZBytes Bytes(const std::string& text);

// A client engine talking to a real server, keeping the bytes of every
// reply it reads.
struct Session {
    ztest::Socket socket;
    ZPOP3Client client;
    std::string lastRaw; // bytes read for the last result

    bool Connect(int port, std::string* error) { return socket.Connect(port, error); }
    bool Send(const ZBytes& bytes);
    // Feeds the engine until it reports a result other than "need more";
    // 6 when the connection ends or stays silent for timeoutMs.
    int Read(int timeoutMs = 10000);
};

// What the engine shows after one result.
struct Outcome {
    int result;
    uint32_t state;
    std::string status;
    std::string body;
    bool operator==(const Outcome& o) const {
        return result == o.result && state == o.state && status == o.status && body == o.body;
    }
};
Outcome Capture(const ZPOP3Client& client, int result);
std::string Describe(const Outcome& o);

// Brings a fresh engine into the transaction state with made-up replies.
void LogIn(ZPOP3Client& client);
// A fresh logged-in engine issues RETR 1 and is fed the reply cut at the
// given offsets (ascending); the first result other than "need more".
Outcome FeedRetr(const std::string& reply, const std::vector<size_t>& cuts);
// FeedRetr whole, cut at every single offset and byte by byte: the first
// cut that gives another outcome, described, or empty.
std::string CheckEverySplit(const std::string& reply);

// Serves one connection from the listener with the server engine until
// QUIT or the end of the stream; for a reference client run meanwhile.
void Serve(ztest::Listener& listener, ZPOP3Server& server);

} // namespace pop3test
