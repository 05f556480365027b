// ZHttpResponse: what one request received. A plain record: a request resets
// it to empty and fills it as the exchange goes, so after a failure it holds
// what was parsed so far.
#pragma once

#include "ZBytes.h"
#include "ZString.h"

#include <cstdint>

// Indexes of ZHttpResponse::timings (milliseconds).
enum : int32_t {
    kZHttpTimeConnect = 0,     // connection set-up
    kZHttpTimeTcpConnect = 1,  // the TCP connect of the stream or TLS connection
    kZHttpTimeTls = 2,         // TLS handshake
    kZHttpTimeRequestSent = 3, // until the request was written
    kZHttpTimeRedirects = 4,   // spent in earlier redirect hops
    kZHttpTimeFirstByte = 5,   // first response byte
    kZHttpTimeServerWait = 6,  // first byte after the request was written (plain only)
    kZHttpTimeTotal = 7,
    kZHttpTimeCount = 8,
};

struct ZHttpResponse {
    // Field caps (bytes kept); Location is never cut: a longer one is left
    // empty and locationTooLong is set.
    static constexpr int32_t kMaxContentType = 127;
    static constexpr int32_t kMaxSetCookie = 511;
    static constexpr int32_t kMaxLocation = 1023;
    static constexpr int32_t kMaxLocationTls = 2047;
    static constexpr int32_t kMaxContentRange = 127;
    static constexpr int32_t kMaxETag = 127;
    static constexpr int32_t kMaxLastModified = 63;
    static constexpr int32_t kMaxContentEncoding = 31;
    static constexpr int32_t kMaxServer = 63;

    int32_t status = -1;
    ZString contentType;
    ZString setCookie;          // the last Set-Cookie value
    int64_t contentLength = -1; // -1: absent or invalid
    ZString location;
    ZString contentRange;
    ZString etag;
    ZString lastModified;
    ZString contentEncoding;
    ZString server;
    // Every header line of the final response, CRLF-separated, without the
    // status line.
    ZString headers;
    int32_t timings[kZHttpTimeCount] = {};
    uint8_t chunked = 0;
    uint8_t connectionClose = 0;
    uint8_t keepAlive = 0;
    int32_t redirects = 0;
    int64_t hstsMaxAge = -1; // -1: none or invalid
    uint8_t hstsIncludeSubdomains = 0;
    ZBytes body;                  // empty when the body went to a body callback
    ZString version;              // "1.1", "1.0"
    int32_t newConnection = 0;    // 1 when this exchange opened a connection
    int32_t certificateError = 0; // 60 when the handshake rejected the certificate
    uint8_t truncated = 0;        // the body ended before its announced length
    uint8_t locationTooLong = 0;

    // Back to the empty record.
    void Reset();
    // The value of the first header line named `name` (ASCII case ignored),
    // without leading blanks; empty when absent.
    ZString HeaderValue(const char* name) const;
};
