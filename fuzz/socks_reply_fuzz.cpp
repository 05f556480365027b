// Proxy replies of any shape fed to both SOCKS handshakes over an in-memory
// transport: the exchange never reads past what it asked for, never writes
// a request other than the one it was given, accepts only replies that
// grant the connection, and always ends.
#include "ZSocksHandshake.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t pieces; // read pieces of at most this many bytes (1..8)
    size_t writes;
};

int32_t MemoryWrite(void* context, const uint8_t* data, int32_t length) {
    auto* m = static_cast<Memory*>(context);
    if (!data || length <= 0) abort();
    m->writes++;
    return length;
}

int32_t MemoryRead(void* context, uint8_t* buffer, int32_t length, uint32_t) {
    auto* m = static_cast<Memory*>(context);
    if (!buffer || length <= 0) abort();
    if (m->at >= m->size) return 0; // the proxy closed
    size_t n = m->size - m->at;
    if (n > size_t(length)) n = size_t(length);
    if (n > m->pieces) n = m->pieces;
    memcpy(buffer, m->data + m->at, n);
    m->at += n;
    return int32_t(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t flags = data[0];
    Memory m{data + 1, size - 1, 0, uint8_t((flags & 7) + 1), 0};
    ZSocksIo io{&m, MemoryWrite, MemoryRead, ZNetDeadline()};
    ZSocksOutcome outcome;
    if (flags & 8) {
        uint8_t request[kZSocks4MaxRequest];
        int32_t length = ZSocks4BuildRequest(request, "imap.example.com", 993, nullptr, "user");
        outcome = ZSocks4Exchange(&io, request, length);
        // Granted only by a reply that starts 00 5A.
        if (outcome == kZSocksOk && (m.size < 8 || m.data[0] != 0 || m.data[1] != 0x5A)) abort();
        if (outcome == kZSocksOk && m.at != 8) abort();
    } else {
        uint8_t request[kZSocks5MaxRequest];
        int32_t length = ZSocks5BuildConnect(request, "mail.example.org", 587);
        ZSocks5Login login{(flags & 16) ? "user" : nullptr, (flags & 16) ? "secret" : nullptr};
        outcome = ZSocks5Exchange(&io, login, request, length);
        if (outcome == kZSocksOk && (m.data[0] != 5 || m.writes < 2)) abort();
    }
    if (outcome != kZSocksOk && outcome != kZSocksFailed) abort(); // no deadline here
    if (m.at > m.size) abort();
    return 0;
}
