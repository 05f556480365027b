// The HTTP/1.1 exchange on a connected wire, and what every response leaves
// in the client's stores.
#include "ZHttpClient.h"
#include "ZHttpContentDecoding.h"
#include "ZHttpExchange.h"
#include "ZHttpOwned.h"
#include "ZHttpRequestHead.h"
#include "ZHttpText.h"
#include "ZSecureZero.h"
#include "ZTime.h"

#include <cstring>

// In seconds: 100 years of 365 days. Larger max-age values are cut to this before they reach the
// store.
static constexpr uint64_t kMaxHstsAge = 3153600000ULL;

// Builds the head, sends it with the body, reads the answer, records what it says and then decodes
// the body. keep starts as false and is raised only at the very end, so every early return tells
// the caller not to reuse the connection.
bool ZHttpClient::RunExchange(int32_t kind, ZTcpStream* tcp, ZTlsConnection* tls,
                              const char* method, const ZHttpUrl& url, const char* target,
                              const uint8_t* body, int32_t length, UploadCallback upload,
                              void* uploadUser, const char* contentType, ZHttpResponse* response,
                              const ZNetDeadline& deadline, bool* keep) {
    ZHttpExchange ex;
    ex.client = this;
    ex.kind = kind;
    ex.wire = ZHttpWire{tcp, tls};
    ex.response = response;
    ex.method = method;
    ex.deadline = deadline;
    ex.startMs = NowMs();
    *keep = false;
    char host[300];
    // The port is written only when it differs from the scheme's default, so the default has to
    // follow kind.
    if (!ZHttpFormatHostHeader(url.host.CStr(), url.port, kind == kZHttpHeadTls ? 443 : 80, host,
                               sizeof host))
        return SetErrorOnce(kZNetResultSendFailed), false;
    bool secure = kind == kZHttpHeadTls;
    ZString cookie;
    if (cookiesEnabled)
        cookie =
            cookies.BuildCookieHeader(url.host.CStr(), url.target.CStr(), secure, ZTime::NowUnix());
    bool hasBody = upload || (body && length > 0);
    // Plain requests may ask for keep-alive even with an upload. An upload over TLS asks for
    // close, and so does anything sent through the TLS proxy kind.
    bool keepAsked =
        keepAlive && (kind == kZHttpHeadPlain || !upload) && kind != kZHttpHeadTlsProxy;
    // The input only points into host, cookie and the client's strings, so these must stay
    // unchanged until the head is built.
    ZHttpHeadInput in{method,
                      target,
                      host,
                      userAgent.CStr(),
                      extraHeaders.CStr(),
                      cookie.CStr(),
                      contentType,
                      keepAsked ? "keep-alive" : "close",
                      upload ? (m_uploadSize >= 0 ? kZHttpBodyUploadSized : kZHttpBodyUploadChunked)
                             : (hasBody ? kZHttpBodyBuffer : kZHttpBodyNone),
                      upload ? m_uploadSize : length,
                      expectContinue && hasBody && kind != kZHttpHeadTlsProxy &&
                          !ZHttpHasHeaderLine(extraHeaders.CStr(), "expect:")};
    char head[8192];
    int32_t headLength = ZHttpBuildRequestHead(kind, in, head);
    // The head now holds its own copy of the cookie text, so this one can be wiped at once; the
    // head itself is wiped after sending, since it may also carry credentials from the extra
    // lines.
    cookie.SecureClear();
    bool skipBody = false;
    bool ok = headLength > 0;
    if (!ok)
        SetErrorOnce(kZNetResultReceiveFailed);
    else
        ok = ex.Send((const uint8_t*)head, headLength, body, length, upload, uploadUser,
                     in.expectContinue, &skipBody);
    ZSecureZero(head, sizeof head);
    // Each step runs only if the one before it succeeded: no head is read after a failed send, and
    // no body after a failed head.
    ok = ok && ex.ReadHead() && ex.ReadBody();
    // Taken before the result is checked, so a failed exchange has its total time too.
    response->timings[kZHttpTimeTotal] = int32_t(NowMs() - ex.startMs);
    if (!ok) {
        SetErrorOnce(kZNetResultReceiveFailed);
        return false;
    }
    // Only a response read to its end changes the cookie, HSTS and Alt-Svc stores.
    RecordAfterResponse(url, kind == kZHttpHeadTls, secure, response);
    // With a body callback the bytes have gone to the caller, so there is no collected body to
    // decode.
    if (decodeContent && !bodyCallback) DecodeBody(response);
    // HTTP/1.0 closes by default, so such a response allows reuse only when it asked for
    // keep-alive. Reuse also needs a body with a known end: if the end is unknown or the body was
    // cut short, leftover bytes could be read as the next response.
    bool oldVersion = response->version.Compare("1.0") == 0 && !response->keepAlive;
    *keep = keepAsked && ex.delimited && !ex.aborted && !ex.mustClose &&
            !response->connectionClose && !oldVersion && !response->truncated;
    return true;
}

void ZHttpClient::RecordAfterResponse(const ZHttpUrl& url, bool tls, bool secureCookies,
                                      ZHttpResponse* response) {
    int64_t now = ZTime::NowUnix();
    if (cookiesEnabled) {
        const char* at = response->headers.CStr();
        const char* end = at + response->headers.Length();
        // Walks the raw header text rather than asking for one value, because a response may carry
        // several Set-Cookie lines and each is a cookie of its own.
        while (at < end) {
            const char* lineEnd = ZHttpFindCrlf(at, end);
            if (ZHttpLineHasName(at, int32_t(lineEnd - at), "Set-Cookie", 10)) {
                // 11 is the ten letters of the name plus the colon.
                const char* v = ZHttpSkipBlanks(at + 11, lineEnd);
                ZString value = ZString::FromData(v, int32_t(lineEnd - v));
                cookies.StoreSetCookie(value.CStr(), url.host.CStr(), url.target.CStr(),
                                       secureCookies, now);
            }
            // Steps over the CRLF, or stays at end when the last line has none, which finishes the
            // loop.
            at = lineEnd + (lineEnd < end ? 2 : 0);
        }
    }
    // HSTS and Alt-Svc are taken from TLS responses only; over plain HTTP anyone on the path could
    // have written them.
    if (!tls) return;
    if (response->hstsMaxAge > 0) {
        uint64_t age = uint64_t(response->hstsMaxAge) > kMaxHstsAge
                           ? kMaxHstsAge
                           : uint64_t(response->hstsMaxAge);
        hsts.Update(url.host.CStr(), age, response->hstsIncludeSubdomains != 0, uint64_t(now));
    }
    if (altSvcEnabled) {
        ZString value = response->HeaderValue("Alt-Svc");
        // The cache is created when the first Alt-Svc value arrives. If that allocation fails the
        // value is dropped and the request still succeeds.
        if (!value.IsEmpty() && (m_altSvc || (m_altSvc = ZHttpNew<ZAltSvcCache>())))
            m_altSvc->Store(url.host.CStr(), url.port, value.CStr(), uint64_t(now));
    }
}

// contentEncoding is cleared only after a successful decode, so a value left in it tells the
// caller that the body is still encoded.
void ZHttpClient::DecodeBody(ZHttpResponse* response) {
    if (!decodeContent || response->contentEncoding.IsEmpty() || response->body.Size() == 0) return;
    bool decoded = false;
    response->body = ZHttpDecodeContent(response->contentEncoding.CStr(), response->body,
                                        maxBodyBytes, &decoded);
    if (decoded) response->contentEncoding.Clear();
}
