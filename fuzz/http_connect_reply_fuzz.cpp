// Proxy replies of any shape fed to the CONNECT reply reader over an
// in-memory transport, in pieces the input chooses: it never asks for more
// than 256 bytes or past its buffer, accepts only a 200 status line ended
// by a blank line within 1023 bytes, and answers 7 for anything else (28
// only for a read that timed out).
#include "ZHttpConnect.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t piece; // reads deliver at most this many bytes (1..64)
    int32_t end;   // what a read returns once everything was delivered
    int32_t room;  // bytes of the reader's buffer not yet filled
};

int32_t MemoryRead(void* context, uint8_t* buffer, int32_t length, uint32_t) {
    auto* m = static_cast<Memory*>(context);
    if (!buffer || length <= 0 || length > kZHttpConnectReadPiece || length > m->room) abort();
    if (m->at >= m->size) return m->end;
    size_t n = m->size - m->at;
    if (n > size_t(length)) n = size_t(length);
    if (n > m->piece) n = m->piece;
    memcpy(buffer, m->data + m->at, n);
    m->at += n;
    m->room -= int32_t(n);
    return int32_t(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t ends[] = {0, -1, -2, -3};
    Memory m{data + 1,
             size - 1,
             0,
             uint8_t((data[0] & 63) + 1),
             ends[data[0] >> 6],
             kZHttpConnectMaxHeader};
    ZHttpConnectReader reader{&m, MemoryRead, 1000};
    uint8_t buffer[kZHttpConnectBufferSize];
    int32_t header = 0, received = 0;
    int32_t result = ZHttpConnectReadReply(reader, buffer, &header, &received);
    if (result == 28 && (m.at < m.size || m.end != -2)) abort();
    if (result != 0) return result == 7 || result == 28 ? 0 : (abort(), 0);
    // Accepted: a whole header ending in its first blank line, with a
    // status line of HTTP/1.x and exactly 200.
    if (header < 16 || header > received || received > kZHttpConnectMaxHeader) abort();
    if (memcmp(buffer, m.data, size_t(received)) != 0) abort();
    const uint8_t* blank =
        static_cast<const uint8_t*>(memmem(buffer, size_t(header), "\r\n\r\n", 4));
    if (!blank || blank + 4 != buffer + header) abort();
    if (memcmp(buffer, "HTTP/1.", 7) != 0 || buffer[8] != ' ') abort();
    const uint8_t* code = buffer + 9;
    while (*code == ' ')
        code++;
    if (memcmp(code, "200", 3) != 0 || (code[3] != '\r' && code[3] != ' ' && code[3] != '\t'))
        abort();
    return 0;
}
