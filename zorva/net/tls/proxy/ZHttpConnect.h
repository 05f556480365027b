// The HTTP CONNECT exchange that opens a tunnel through a web proxy: the
// checks on what goes into the request, the request itself, and the reply
// read and judged over any byte transport (the stream after it connected to
// the proxy, or memory in tests and fuzzing).
#pragma once

#include <cstdint>

// The request and the reply each fit one buffer of this size; a reply
// header (with its blank line) may use all but its last byte.
constexpr int32_t kZHttpConnectBufferSize = 1024;
constexpr int32_t kZHttpConnectMaxHeader = kZHttpConnectBufferSize - 1;
// The most one read of the reply asks for.
constexpr int32_t kZHttpConnectReadPiece = 256;

// No byte at or below 0x20 and no DEL: nothing that could end the request
// line or start another header. Null or empty is refused.
bool ZHttpConnectHostAllowed(const char* host);
// Null or empty (no header) is allowed; otherwise no byte below 0x20 other
// than tab and no DEL.
bool ZHttpConnectAuthorizationAllowed(const char* authorization);

// "CONNECT host:port HTTP/1.1", the Host line and, for a non-empty
// authorization, the Proxy-Authorization line, then the blank line. An IPv6
// literal is written in brackets. Length 1..1023, or 0 when it does not fit
// (out holds kZHttpConnectBufferSize bytes either way).
int32_t ZHttpConnectFormatRequest(char* out, const char* host, uint16_t port,
                                  const char* authorization);

// Reads behave as ZTcpStream::Read: a count, 0 at end of stream, a
// negative error (-2 for a time-out).
struct ZHttpConnectReader {
    void* context;
    int32_t (*read)(void* context, uint8_t* buffer, int32_t length, uint32_t timeoutMs);
    uint32_t timeoutMs;
};

// Reads the reply into buffer (kZHttpConnectBufferSize bytes) in pieces of at
// most 256 bytes until the header's blank line, then judges its status line.
// Returns 0 for a 200 reply, with the header length (blank line included)
// and the bytes received in all, which may hold the tunnel's first bytes;
// 28 when a read timed out; 7 for anything else (end of stream, a failed
// read, no blank line within 1023 bytes, another status).
int32_t ZHttpConnectReadReply(const ZHttpConnectReader& reader, uint8_t* buffer,
                              int32_t* headerLength, int32_t* received);

// The status line (the text before the first CRLF) reads "HTTP/1.0" or
// "HTTP/1.1", one or more spaces, then exactly "200" ended by the line's
// end, a space or a tab.
bool ZHttpConnectStatusOk(const uint8_t* header, int32_t length);
