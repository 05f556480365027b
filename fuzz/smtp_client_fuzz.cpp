// The SMTP client on arbitrary input:
//  - ParseReply never reads past the bytes, and a reply it accepts parses
//    the same with bytes appended;
//  - the engine fed the data in pieces as replies fails only into state 8;
//  - BuildBody of the data, sent through ZSMTPServer, comes back as the
//    data with every line end a CR LF.
#include "ZSMTPClient.h"
#include "ZSMTPServer.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckParse(const uint8_t* data, size_t size) {
    uint16_t code = 0;
    int32_t count = 0, consumed = 0;
    ZString lines[4];
    if (!ZSMTPClient::ParseReply(data, int32_t(size), &code, lines, 4, &count, &consumed)) return;
    if (consumed < 6 || size_t(consumed) > size || count < 1 || code > 999) abort();
    std::string longer(reinterpret_cast<const char*>(data), size);
    longer += "250 more\r\n";
    uint16_t code2 = 0;
    int32_t count2 = 0, consumed2 = 0;
    if (!ZSMTPClient::ParseReply(reinterpret_cast<const uint8_t*>(longer.data()),
                                 int32_t(longer.size()), &code2, nullptr, 0, &count2, &consumed2) ||
        code2 != code || count2 != count || consumed2 != consumed)
        abort();
}

void CheckEngine(const uint8_t* data, size_t size) {
    ZSMTPClient c;
    const char* rcpts[] = {"a@b.c", "d@e.f"};
    c.SetEnvelope("h", "s@t.u", rcpts, 2, reinterpret_cast<const uint8_t*>("m"), 1);
    size_t at = 0;
    while (at < size) {
        size_t piece = std::min<size_t>(size - at, data[at] % 48 + 1);
        ZBytes command;
        bool ok = c.OnServerData(data + at, int32_t(piece), &command);
        at += piece;
        if (!ok && c.State() != ZSMTPClient::kError) abort();
        if (c.State() < 0 || c.State() > 8) abort();
    }
}

std::string Normalised(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\r' || data[i] == '\n') {
            out += "\r\n";
            if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') i++;
        } else {
            out += char(data[i]);
        }
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

void CheckBody(const uint8_t* data, size_t size) {
    ZBytes body = ZSMTPClient::BuildBody(data, int32_t(size));
    ZSMTPServer s;
    s.Greeting();
    ZBytes replies;
    const char kOpen[] = "EHLO h\r\nMAIL FROM:<a@b.c>\r\nRCPT TO:<d@e.f>\r\nDATA\r\n";
    s.OnClientData(reinterpret_cast<const uint8_t*>(kOpen), int32_t(strlen(kOpen)), &replies);
    if (!s.OnClientData(body.Data(), body.Size(), &replies) || !s.MessageReceived()) abort();
    std::string expected = Normalised(data, size);
    const ZBytes& m = s.Message();
    if (size_t(m.Size()) != expected.size() || memcmp(m.Data(), expected.data(), expected.size()))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckParse(data, size);
    CheckEngine(data, size);
    CheckBody(data, size);
    return 0;
}
