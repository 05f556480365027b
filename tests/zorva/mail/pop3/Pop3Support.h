// Helpers of the POP3 engine tests: a client engine on a loopback socket,
// and replays of recorded replies cut into pieces.
#pragma once

#include <string>
#include <vector>

#include "ZBytes.h"
#include "ZPOP3Client.h"
#include "ZPOP3Server.h"
#include "ZTestMailEngine.h"
#include "ZTestText.h"

namespace pop3test {

using ztest::Str;

ZBytes Bytes(const std::string& text);

// A client engine talking to a real server, keeping the bytes of every
// reply it reads.
using Session = ztest::EngineSession<ZPOP3Client>;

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

} // namespace pop3test
