/*
 * Builds a CONNECT request, then reads and judges the proxy's answer. The formatter does not call
 * the two Allowed checks, so the caller has to run them on the host and the authorization first.
 * The reply is pulled in pieces through the reader's callback until the blank line, and its header
 * is then judged by its status line. Bytes that arrived after the header stay in the buffer for
 * the caller.
 */
#include "ZHttpConnect.h"

#include "ZNetError.h"
#include "ZNetResultCode.h"
#include "ZSocketAddress.h"

#include <cstdio>
#include <cstring>

bool ZHttpConnectHostAllowed(const char* host) {
    if (!host || !host[0]) return false;
    for (const char* p = host; *p; p++) {
        // Unsigned, so that bytes from 0x80 up pass instead of comparing as negative where char is
        // signed.
        uint8_t c = uint8_t(*p);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool ZHttpConnectAuthorizationAllowed(const char* authorization) {
    if (!authorization) return true;
    for (const char* p = authorization; *p; p++) {
        uint8_t c = uint8_t(*p);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

int32_t ZHttpConnectFormatRequest(char* out, const char* host, uint16_t port,
                                  const char* authorization) {
    ZSocketAddress parsed;
    // Only a host that parses as an address of kind 6 gets brackets: ::1 with port 443 becomes
    // [::1]:443, which keeps the port's colon apart from the address's own.
    bool ipv6 = ZSocketAddress::Parse(&parsed, host, port) && parsed.kind == 6;
    const char* open = ipv6 ? "[" : "";
    const char* close = ipv6 ? "]" : "";
    unsigned p = port;
    int n;
    if (authorization && authorization[0])
        n = snprintf(out, size_t(kZHttpConnectBufferSize),
                     "CONNECT %s%s%s:%u HTTP/1.1\r\nHost: %s%s%s:%u\r\n"
                     "Proxy-Authorization: %s\r\n\r\n",
                     open, host, close, p, open, host, close, p, authorization);
    else
        n = snprintf(out, size_t(kZHttpConnectBufferSize),
                     "CONNECT %s%s%s:%u HTTP/1.1\r\nHost: %s%s%s:%u\r\n\r\n", open, host, close, p,
                     open, host, close, p);
    // snprintf returns the length the whole text needs, so 1024 or more means it was cut off.
    return n >= 1 && n <= kZHttpConnectMaxHeader ? n : 0;
}

namespace {

// Where "\r\n\r\n" ends within the first `length` bytes, searching from
// `from`; 0 when it is not there.
int32_t BlankLineEnd(const uint8_t* data, int32_t from, int32_t length) {
    for (int32_t i = from; i + 4 <= length; i++)
        if (memcmp(data + i, "\r\n\r\n", 4) == 0) return i + 4;
    return 0;
}

} // namespace

int32_t ZHttpConnectReadReply(const ZHttpConnectReader& reader, uint8_t* buffer,
                              int32_t* headerLength, int32_t* received) {
    int32_t have = 0, end = 0;
    *headerLength = *received = 0;
    while (end == 0) {
        int32_t room = kZHttpConnectMaxHeader - have;
        if (room <= 0) return kZNetResultCouldNotConnect;
        int32_t n = reader.read(reader.context, buffer + have,
                                room < kZHttpConnectReadPiece ? room : kZHttpConnectReadPiece,
                                reader.timeoutMs);
        if (n == kZNetErrTimedOut) return kZNetResultTimedOut;
        if (n <= 0) return kZNetResultCouldNotConnect;
        // The blank line may straddle two reads, so the search backs up three bytes: with 100
        // bytes held it resumes at 97.
        int32_t from = have > 3 ? have - 3 : 0;
        have += n;
        end = BlankLineEnd(buffer, from, have);
    }
    if (!ZHttpConnectStatusOk(buffer, end)) return kZNetResultCouldNotConnect;
    *headerLength = end;
    *received = have;
    return kZNetResultOk;
}

bool ZHttpConnectStatusOk(const uint8_t* header, int32_t length) {
    int32_t line = 0;
    while (line + 1 < length && !(header[line] == '\r' && header[line + 1] == '\n'))
        line++;
    if (line + 1 >= length) line = length;
    // 12 is the length of "HTTP/1.1 200"; the test also keeps the reads of bytes 7 and 8 within
    // the line.
    if (line < 12 || memcmp(header, "HTTP/1.", 7) != 0) return false;
    if ((header[7] != '0' && header[7] != '1') || header[8] != ' ') return false;
    int32_t at = 9;
    while (at < line && header[at] == ' ')
        at++;
    if (at + 3 > line || memcmp(header + at, "200", 3) != 0) return false;
    at += 3;
    // Refuses a longer number such as 2000.
    return at == line || header[at] == ' ' || header[at] == '\t';
}
