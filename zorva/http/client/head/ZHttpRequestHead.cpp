/*
 * Checks request parts and writes the head of an HTTP/1.1 request into a fixed buffer. The request
 * line and standard fields are formatted first, then the cookie, extra lines and Expect are
 * appended in an order that depends on the kind, and a blank line closes the head. Each append is
 * preceded by a length check that leaves room for that blank line. A head that does not fit gives
 * -1 and is not sent cut short; only the TLS kinds may leave out a cookie instead.
 */
#include "ZHttpRequestHead.h"

#include "ZHttpText.h"
#include "ZString.h"

#include <cstdio>
#include <cstring>

static bool IsTokenChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The test of c is needed because strchr also finds the terminating null.
    return c && strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Refusing spaces and control characters in the method, and line breaks in the content type, keeps
// either from adding lines to the head. A null content type is allowed, a null or empty method is
// not.
bool ZHttpValidateRequest(const char* method, const char* contentType) {
    if (!method || !*method) return false;
    for (const unsigned char* p = (const unsigned char*)method; *p; p++)
        if (!IsTokenChar(*p)) return false;
    if (contentType)
        for (const unsigned char* p = (const unsigned char*)contentType; *p; p++)
            if ((*p < 0x20 && *p != '\t') || *p == 0x7F) return false;
    return true;
}

bool ZHttpFormatHostHeader(const char* host, uint16_t port, uint16_t defaultPort, char* out,
                           int32_t size) {
    // A colon in the host means an IPv6 literal, which needs brackets to set it apart from the
    // port.
    bool v6 = strchr(host, ':') != nullptr;
    const char* open = v6 ? "[" : "";
    const char* close = v6 ? "]" : "";
    int n = port == defaultPort ? snprintf(out, size_t(size), "%s%s%s", open, host, close)
                                : snprintf(out, size_t(size), "%s%s%s:%u", open, host, close, port);
    // snprintf returns the length it needed, so n >= size means the text was cut. Host "h" with
    // port 8080 and default 80 gives "h:8080".
    return n > 0 && n < size && n < 300;
}

// The prefix should include the colon: "accept:" then does not match an Accept-Encoding line. It
// is compared only at line starts, without regard to case.
bool ZHttpHasHeaderLine(const char* lines, const char* prefix) {
    if (!lines) return false;
    int32_t n = ZString::StrLen(prefix);
    for (const char* at = lines; *at;) {
        if (ZString::StrLen(at) >= n && ZHttpEqualNoCase(at, prefix, n)) return true;
        const char* lf = strchr(at, '\n');
        if (!lf) break;
        at = lf + 1;
    }
    return false;
}

namespace {

// The limits in FinishPlain and FinishTls are built on these sizes, so they must change together,
// along with the caller's buffer.
int32_t Capacity(int32_t kind) {
    return kind == kZHttpHeadPlain ? 4096 : 8192;
}

int32_t FormatStart(int32_t kind, const ZHttpHeadInput& in, const char* accept, char* b) {
    size_t cap = size_t(Capacity(kind));
    // A null content type gets the default for every kind. An empty one gets it for the TLS kinds
    // only; a plain request sends it as an empty value.
    bool none = !in.contentType || (!*in.contentType && kind != kZHttpHeadPlain);
    const char* ct = none ? "application/octet-stream" : in.contentType;
    int len = (int)in.length;
    long long size = (long long)in.length;
    int n = -1;
    if (kind == kZHttpHeadTlsProxy) {
        n = in.bodyKind == kZHttpBodyBuffer
                ? snprintf(b, cap,
                           "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n%sContent-Length: "
                           "%d\r\nContent-Type: %s\r\nConnection: close\r\n",
                           in.method, in.target, in.host, in.userAgent, accept, len, ct)
                : snprintf(
                      b, cap,
                      "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n%sConnection: close\r\n",
                      in.method, in.target, in.host, in.userAgent, accept);
    } else if (in.bodyKind == kZHttpBodyNone) {
        n = snprintf(b, cap, "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n%sConnection: %s\r\n",
                     in.method, in.target, in.host, in.userAgent, accept, in.connection);
    } else if (in.bodyKind == kZHttpBodyBuffer && kind == kZHttpHeadPlain) {
        n = snprintf(b, cap,
                     "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n%sContent-Type: "
                     "%s\r\nContent-Length: %d\r\nConnection: %s\r\n",
                     in.method, in.target, in.host, in.userAgent, accept, ct, len, in.connection);
    } else if (in.bodyKind == kZHttpBodyBuffer) {
        n = snprintf(b, cap,
                     "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n%sContent-Length: "
                     "%d\r\nContent-Type: %s\r\nConnection: %s\r\n",
                     in.method, in.target, in.host, in.userAgent, accept, len, ct, in.connection);
    } else if (in.bodyKind == kZHttpBodyUploadSized) {
        n = snprintf(b, cap,
                     "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n%sContent-Type: "
                     "%s\r\nContent-Length: %lld\r\nConnection: %s\r\n",
                     in.method, in.target, in.host, in.userAgent, accept, ct, size, in.connection);
    } else {
        // The upload size is unknown here, so chunked encoding marks the end of the body in place
        // of a Content-Length.
        n = snprintf(b, cap,
                     "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n%sContent-Type: "
                     "%s\r\nTransfer-Encoding: chunked\r\nConnection: %s\r\n",
                     in.method, in.target, in.host, in.userAgent, accept, ct, in.connection);
    }
    // A result of cap or more means the text was cut, and a cut head must not be sent.
    return (n < 1 || n >= int(cap)) ? -1 : n;
}

// Copies without a terminator or a bounds check, so callers test the room first and go by the
// returned length, not by a null.
void Put(char* b, int32_t* at, const char* text, int32_t length) {
    memcpy(b + *at, text, size_t(length));
    *at += length;
}

// Plain: extra lines, Cookie, Expect; each checked before it is added.
int32_t FinishPlain(const ZHttpHeadInput& in, int32_t n, char* b) {
    int32_t extra = ZString::StrLen(in.extraLines);
    int32_t cookie = ZString::StrLen(in.cookie);
    // The 2 is the closing blank line. With n at 200, up to 3893 bytes of extra lines fit.
    if (n + extra + 2 > 4095) return -1;
    // Copied as they stand, so the last extra line must bring its own CRLF or the next field would
    // join it.
    Put(b, &n, in.extraLines, extra);
    if (cookie > 0) {
        // 12 is "Cookie: " with 8 bytes, its CRLF and the closing blank line.
        if (n + cookie + 12 > 4095) return -1;
        Put(b, &n, "Cookie: ", 8), Put(b, &n, in.cookie, cookie), Put(b, &n, "\r\n", 2);
    }
    if (in.expectContinue) {
        // 24 is the 22 bytes of the Expect line and the blank line.
        if (n + 24 > 4095) return -1;
        Put(b, &n, "Expect: 100-continue\r\n", 22);
    }
    if (n + 2 >= 4096) return -1;
    Put(b, &n, "\r\n", 2);
    return n;
}

// TLS and TLS proxy: Cookie (left out when it does not fit), extra lines,
// Expect (TLS only).
int32_t FinishTls(int32_t kind, const ZHttpHeadInput& in, int32_t n, char* b) {
    int32_t extra = ZString::StrLen(in.extraLines);
    int32_t cookie = ZString::StrLen(in.cookie);
    // The field adds 10 bytes to the value. With n at 300, a cookie of 7879 brings n to 8189 and
    // the blank line makes 8191; one byte more and the cookie is left out.
    if (cookie > 0 && n + cookie < 8180)
        Put(b, &n, "Cookie: ", 8), Put(b, &n, in.cookie, cookie), Put(b, &n, "\r\n", 2);
    bool extraFails = kind == kZHttpHeadTls ? n + extra >= 8190 : n + extra + 2 > 8191;
    if (extraFails) return -1;
    Put(b, &n, in.extraLines, extra);
    if (kind == kZHttpHeadTls && in.expectContinue) {
        // From 8167 the Expect line reaches 8189, which still leaves room for the blank line.
        if (n >= 8168) return -1;
        Put(b, &n, "Expect: 100-continue\r\n", 22);
    }
    if ((kind == kZHttpHeadTls && n >= 8190) || n + 2 >= 8192) return -1;
    Put(b, &n, "\r\n", 2);
    return n;
}

} // namespace

// buffer must hold 4096 bytes for a plain head and 8192 for the others. Returns the head's length,
// or -1 when it does not fit; the buffer may then hold a partial head.
int32_t ZHttpBuildRequestHead(int32_t kind, const ZHttpHeadInput& in, char* buffer) {
    const char* accept = ZHttpHasHeaderLine(in.extraLines, "accept:") ? "" : "Accept: */*\r\n";
    int32_t n = FormatStart(kind, in, accept, buffer);
    if (n < 0) return -1;
    return kind == kZHttpHeadPlain ? FinishPlain(in, n, buffer) : FinishTls(kind, in, n, buffer);
}
