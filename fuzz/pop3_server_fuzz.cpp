// The in-process POP3 server on arbitrary client data: never crashes or
// reads out of bounds, answers every complete line with a reply that ends
// in CR LF, and leaves the error state only to the receive cap.
#include "ZPOP3Server.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZPOP3Server s;
    s.SetCredentials("u", "p");
    static const char* kMessages[] = {"", ".", "a\r\n.\r\n..", "x\ny\r\n", "end\r\n"};
    for (const char* m : kMessages)
        s.AddMessage(ZBytes::FromData(m, uint32_t(strlen(m))));
    size_t at = 0;
    while (at < size) {
        size_t piece = std::min<size_t>(size - at, data[at] % 32 + 1);
        ZBytes reply;
        int consumed = 0;
        int r = s.OnClientData(data + at, int(piece), &reply, &consumed);
        at += piece;
        while (r == ZPOP3Server::kHandled || r == ZPOP3Server::kQuit) {
            int n = reply.Size();
            if (n < 2 || reply.Data()[n - 2] != '\r' || reply.Data()[n - 1] != '\n') abort();
            if (r == ZPOP3Server::kQuit) return 0;
            r = s.OnClientData(nullptr, 0, &reply, &consumed);
        }
        if (r == ZPOP3Server::kFailed) abort(); // far below the cap
        if (r == ZPOP3Server::kClosedResult) return 0;
    }
    return 0;
}
