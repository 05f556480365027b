// The in-process SMTP server on arbitrary client data: never crashes or
// reads out of bounds, never fails (nothing here exhausts its storage), and
// every reply is a well-formed single line. ParseCommand and ExtractAddress
// stay within their input.
#include "ZSMTPServer.h"

#include <cstdlib>

namespace {

void CheckReplies(const ZBytes& replies) {
    const uint8_t* p = replies.Data();
    int32_t n = replies.Size(), at = 0;
    while (at < n) {
        if (n - at < 6 || p[at] < '1' || p[at] > '9' || p[at + 3] != ' ') abort();
        while (at + 1 < n && !(p[at] == '\r' && p[at + 1] == '\n'))
            at++;
        if (at + 1 >= n) abort();
        at += 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZString verb, argument;
    int32_t consumed = 0;
    if (ZSMTPServer::ParseCommand(data, int32_t(size), &verb, &argument, &consumed)) {
        if (consumed < 3 || size_t(consumed) > size || verb.IsEmpty()) abort();
        ZString address = ZSMTPServer::ExtractAddress(argument);
        if (address.Length() > argument.Length()) abort();
    }
    ZSMTPServer s;
    s.Greeting();
    size_t at = 0;
    while (at < size && s.State() != ZSMTPServer::kClosed) {
        size_t piece = std::min<size_t>(size - at, data[at] % 64 + 1);
        ZBytes replies;
        if (!s.OnClientData(data + at, int32_t(piece), &replies)) abort();
        CheckReplies(replies);
        at += piece;
    }
    return 0;
}
