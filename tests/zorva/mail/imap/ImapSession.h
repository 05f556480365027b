// A client engine talking to a real IMAP server over a blocking loopback
// socket, recording the bytes of every response it reads.
#pragma once

#include <string>

#include "ZBytes.h"
#include "ZIMAPClient.h"
#include "ZTestSocket.h"

namespace imaptest {

struct Session {
    ztest::Socket socket;
    ZIMAPClient client;
    std::string lastRaw; // bytes read for the last result

    bool Connect(int port, std::string* error) { return socket.Connect(port, error); }
    bool Send(const ZBytes& bytes);
    bool SendText(const std::string& text) { return socket.SendAll(text); }
    // Feeds the engine until it reports a result other than "need more";
    // 6 when the connection ends or stays silent for timeoutMs.
    int Read(int timeoutMs = 10000);
};

} // namespace imaptest
