// Writing an HTTP/1.1 request head into a fixed buffer. Three routines use
// it and differ in buffer size, field order and limits: the plain exchange
// (4096 bytes), the TLS exchange (8192) and the exchange through a TLS proxy
// (8192, always "Connection: close", no Expect line).
#pragma once

#include <cstdint>

enum ZHttpHeadKind : int32_t { kZHttpHeadPlain = 0, kZHttpHeadTls = 1, kZHttpHeadTlsProxy = 2 };

enum ZHttpBodyKind : int32_t {
    kZHttpBodyNone = 0,
    kZHttpBodyBuffer = 1,
    kZHttpBodyUploadSized = 2,
    kZHttpBodyUploadChunked = 3,
};

struct ZHttpHeadInput {
    const char* method;
    const char* target;
    const char* host; // the Host value
    const char* userAgent;
    const char* extraLines; // whole lines ending in CRLF, may be empty
    const char* cookie;     // the Cookie value, may be empty
    const char* contentType;
    const char* connection; // "keep-alive" or "close"
    int32_t bodyKind;
    int64_t length; // buffer length or upload size
    bool expectContinue;
};

// Method: letters, digits and "!#$%&'*+-.^_`|~"; content type (when given):
// no control byte other than TAB.
bool ZHttpValidateRequest(const char* method, const char* contentType);
// Host header value: brackets around a host holding ":", ":port" unless it
// is the default. False when it does not fit in 300 bytes.
bool ZHttpFormatHostHeader(const char* host, uint16_t port, uint16_t defaultPort, char* out,
                           int32_t size);
// One of the CRLF-separated lines starts with `prefix` (ASCII case ignored).
bool ZHttpHasHeaderLine(const char* lines, const char* prefix);
// The head in `buffer` (4096 bytes for plain, 8192 otherwise): its length,
// or -1 when it does not fit.
int32_t ZHttpBuildRequestHead(int32_t kind, const ZHttpHeadInput& in, char* buffer);
