// The in-process IMAP server engine on arbitrary client data, in pieces:
// never crashes, and every reply it gives ends in CR LF.
#include "ZIMAPServer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZIMAPServer s;
    if (size > 0 && (data[0] & 1)) s.SetCredentials("alice", "pass word");
    s.AddMessage(ZBytes::FromData("Subject: x\r\n\r\nbody\r\n", 20));
    size_t at = 0;
    while (at < size) {
        size_t piece = std::min<size_t>(size - at, data[at] % 32 + 1);
        ZBytes reply;
        int consumed = 0;
        int r = s.OnClientData(data + at, int(piece), &reply, &consumed);
        at += piece;
        while (r == ZIMAPServer::kHandled || r == ZIMAPServer::kLogout) {
            int n = reply.Size();
            if (n < 2 || reply.Data()[n - 2] != '\r' || reply.Data()[n - 1] != '\n') abort();
            if (r == ZIMAPServer::kLogout) return 0;
            r = s.OnClientData(nullptr, 0, &reply, &consumed);
        }
        if (r == ZIMAPServer::kFailed || r == ZIMAPServer::kLoggedOutResult) return 0;
    }
    return 0;
}
