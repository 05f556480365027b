// Helpers of the SMTP engine tests: the stuffing cases, replies read with
// the reply parser from a real server, and ZSMTPServer serving one
// connection for a reference client.
#pragma once

#include <string>
#include <vector>

#include "ZBytes.h"
#include "ZSMTPServer.h"
#include "ZTestSocket.h"
#include "ZTestText.h"

namespace smtptest {

using ztest::Str;

ZBytes Bytes(const std::string& text);

// Messages whose dots and line ends need care on the way through DATA.
const std::vector<std::string>& StuffingCases();
// The message as a server stores it: every bare CR and bare LF a CR LF,
// and a final CR LF.
std::string Normalised(const std::string& message);

// One reply read from a real server through ZSMTPClient::ParseReply.
struct Reply {
    int code = 0;
    std::vector<std::string> lines;
    std::string raw; // the reply's bytes
};
// Reads until a complete reply is held; code 0 when the connection ends,
// stays silent for timeoutMs or sends something malformed.
Reply ReadReply(ztest::Socket& socket, std::string& pending, int timeoutMs = 10000);
bool Send(ztest::Socket& socket, const ZBytes& bytes);

// Serves one connection from the listener with the server engine until
// QUIT or the end of the stream. Command bytes reach the engine in whole
// lines, as the engine asks.
void Serve(ztest::Listener& listener, ZSMTPServer& server);

} // namespace smtptest
