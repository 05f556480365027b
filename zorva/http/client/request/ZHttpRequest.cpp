// Requests: the loop that follows redirects, and the single-exchange POST.
#include "ZHttpClient.h"
#include "ZHttpDeadline.h"
#include "ZHttpRedirect.h"
#include "ZHttpText.h"
#include "ZHttpUrl.h"
#include "ZTime.h"

#include <cstring>

bool ZHttpClient::IsHstsHost(const char* host) {
    if (!host || !*host) return false;
    ZString name = ZString::FromCString(host);
    // "example.com." and "example.com" are the same host, so one final dot is dropped before both
    // lookups. A name that is just "." is left alone.
    if (name.Length() > 1 && name.CStr()[name.Length() - 1] == '.')
        name = ZString::FromData(host, name.Length() - 1);
    if (hstsPreloadEnabled && ZHstsPreloadMatch(name.CStr())) return true;
    // Hosts learned at run time are checked against the current time, since their entries can
    // expire.
    return hsts.IsKnownHost(name.CStr(), uint64_t(ZTime::NowUnix()));
}

bool ZHttpClient::Get(const char* url, ZHttpResponse* response, int32_t timeoutMs) {
    return Perform("GET", url, nullptr, 0, nullptr, nullptr, -1, nullptr, response, timeoutMs);
}

bool ZHttpClient::Perform(const char* method, const char* url, const uint8_t* body, int32_t length,
                          UploadCallback upload, void* uploadUser, int64_t uploadSize,
                          const char* contentType, ZHttpResponse* response, int32_t timeoutMs) {
    // A null body is accepted with any length, but a body with a negative length is refused before
    // anything is sent.
    if (!m_loop || !method || !url || !response || (body && length < 0)) return false;
    // The comma expression stores the error and then yields false; the same form is used
    // throughout this code.
    if (maxRedirects < 0) return m_lastError = kZNetResultHttpsOnly, false;
    // Redirects may strip credentials from the owner's lines for this
    // request only.
    ZString saved = extraHeaders;
    bool ok = RequestLoop(method, url, body, length, upload, uploadUser, uploadSize, contentType,
                          response, timeoutMs);
    // Runs after success and failure alike, so the next request starts with the full lines again.
    // Both copies may hold credentials, which is why they are wiped and not just released.
    extraHeaders.SecureClear();
    extraHeaders = saved;
    saved.SecureClear();
    return ok;
}

// Sends one request without following anything, and picks the route: through a TLS proxy, over TLS
// or plain. It expects the HSTS upgrade to have been applied to the URL already.
bool ZHttpClient::RunHop(const char* method, const ZString& url, const uint8_t* body,
                         int32_t length, UploadCallback upload, void* uploadUser,
                         int64_t uploadSize, const char* contentType, ZHttpResponse* response,
                         int32_t timeoutMs) {
    ZHttpUrl parsed;
    bool parses = ZHttpParseUrl(url.CStr(), &parsed);
    // A URL that does not parse cannot be shown to be https, so it is refused as well.
    if (httpsOnly && (!parses || !parsed.https)) return m_lastError = kZNetResultHttpsOnly, false;
    // A configured SOCKS5 host takes precedence over the TLS proxy.
    bool tlsProxy = proxyOverTls && !httpProxyHost.IsEmpty() && socks5Host.IsEmpty();
    if (tlsProxy) {
        // The TLS proxy route carries only http targets with a buffered body. Failing here avoids
        // sending such a request by another route than the configured one.
        if ((parses && parsed.https) || upload)
            return m_lastError = kZNetResultCouldNotConnect, false;
        return ExchangeViaTlsProxy(method, url.CStr(), body, length, contentType, response,
                                   timeoutMs);
    }
    // The size reaches the exchange through this member and not as an argument. It is set back to
    // -1 afterwards so that a later request without an upload does not see it.
    m_uploadSize = upload ? uploadSize : -1;
    bool ok = parses && parsed.https
                  ? ExchangeTls(method, url.CStr(), body, length, upload, uploadUser, contentType,
                                response, timeoutMs)
                  : ExchangePlainWithRetry(method, url.CStr(), body, length, upload, uploadUser,
                                           contentType, response, timeoutMs);
    m_uploadSize = -1;
    return ok;
}

// Other 3xx codes, such as 300 and 304, are ordinary results for the caller.
static bool IsRedirect(int32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ZHttpClient::RequestLoop(const char* method, const char* urlText, const uint8_t* body,
                              int32_t length, UploadCallback upload, void* uploadUser,
                              int64_t uploadSize, const char* contentType, ZHttpResponse* response,
                              int32_t timeoutMs) {
    ZString url = ZString::FromCString(urlText);
    int32_t followed = 0;
    int32_t earlier = 0;
    // Every hop runs within what the earlier ones left of the time-out.
    ZNetDeadline deadline = ZHttpDeadline(timeoutMs);
    for (;;) {
        // Each hop starts from an empty response, so nothing of an earlier redirect mixes with the
        // final answer.
        response->Reset();
        ZHttpUrl parsed;
        // Checked on every hop, so a redirect to an http URL of a known HSTS host is upgraded too.
        if (ZHttpParseUrl(url.CStr(), &parsed) && !parsed.https && IsHstsHost(parsed.host.CStr()))
            url = ZHttpUpgradeToHttps(url.CStr());
        int32_t leftMs = 0;
        if (!ZHttpTimeLeft(deadline, &leftMs)) return m_lastError = kZNetResultTimedOut, false;
        if (!RunHop(method, url, body, length, upload, uploadUser, uploadSize, contentType,
                    response, leftMs))
            return false;
        response->redirects = followed;
        response->timings[kZHttpTimeRedirects] = earlier;
        // At the limit the redirect response itself is returned as a success; with maxRedirects 0
        // that is the first one received.
        if (!IsRedirect(response->status) || followed >= maxRedirects) return true;
        // A target too long to keep is never followed, nor cut short.
        if (response->locationTooLong) return m_lastError = kZNetResultHttpsOnly, false;
        if (response->location.IsEmpty()) return true;
        // Among the codes let through above this means 301, 302 and 303: the request goes on as a
        // GET without body. 307 and 308 keep method and body.
        if (response->status <= 303) {
            method = "GET";
            contentType = nullptr;
            body = nullptr;
            length = 0;
            upload = nullptr;
            uploadUser = nullptr;
            uploadSize = -1;
        } else if (upload) {
            // The same body would have to be sent again, but the callback may already have given
            // out its data. The caller gets the redirect and can decide.
            return true;
        }
        ZString next = ZHttpResolveRedirect(url.CStr(), response->location.CStr());
        if (next.IsEmpty()) return true;
        ZHttpUrl target;
        // Judged on the target as written, before any HSTS upgrade, and reported as an error,
        // whereas a target refused by CheckRedirect returns the redirect response.
        if (httpsOnly && (!ZHttpParseUrl(next.CStr(), &target) || !target.https))
            return m_lastError = kZNetResultHttpsOnly, false;
        // Must run while url still holds the old address, and before the next hop sends
        // extraHeaders, from which it may remove lines.
        if (!CheckRedirect(url.CStr(), next.CStr())) return true;
        url = next;
        // Added only after this hop's own report, so a response shows the time of the hops before
        // it: after redirects of 40 and 60 ms the final one shows 100.
        earlier += response->timings[kZHttpTimeTotal];
        followed++;
    }
}

// False means the redirect is not to be followed. True may come with a side effect: on a change of
// origin the credential lines are taken out of extraHeaders.
bool ZHttpClient::CheckRedirect(const char* fromUrl, const char* toUrl) {
    ZHttpUrl from, to;
    if (!ZHttpParseUrl(fromUrl, &from) || !ZHttpParseUrl(toUrl, &to)) return false;
    // A redirect never leads from https down to http, whatever the credential setting.
    if (from.https && !to.https) return false;
    // Scheme, port and host must all agree. Going from http to https on the same host is therefore
    // already another origin.
    bool sameOrigin = from.https == to.https && from.port == to.port &&
                      from.host.CompareNoCase(to.host.CStr()) == 0;
    if (sameOrigin || keepCredentialsAcrossOrigins) return true;
    ZString kept;
    const char* at = extraHeaders.CStr();
    const char* end = at + extraHeaders.Length();
    while (at < end) {
        // Each piece includes its LF, so the kept lines are copied unchanged; a last line without
        // LF is handled too.
        const char* lf = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
        const char* next = lf ? lf + 1 : end;
        int32_t n = int32_t(next - at);
        // The length tests keep each comparison inside the line. The colon is part of the names,
        // so a header that merely begins with "cookie" is kept.
        bool secret = (n >= 14 && ZHttpEqualNoCase(at, "authorization:", 14)) ||
                      (n >= 7 && ZHttpEqualNoCase(at, "cookie:", 7)) ||
                      (n >= 20 && ZHttpEqualNoCase(at, "proxy-authorization:", 20));
        if (!secret) kept.AppendData(at, n);
        at = next;
    }
    // The removal lasts for the remaining hops, even if one leads back to the first origin;
    // Perform restores the lines at the end.
    extraHeaders.SecureClear();
    extraHeaders = kept;
    kept.SecureClear();
    return true;
}

// Makes a single exchange and returns a 3xx answer as it is. The HSTS upgrade and the httpsOnly
// check are done here because RequestLoop and RunHop are not involved.
bool ZHttpClient::Post(const char* url, const uint8_t* body, int32_t length,
                       const char* contentType, ZHttpResponse* response, int32_t timeoutMs) {
    if (!m_loop || !url || !response) return false;
    if (length < 0) length = 0;
    ZHttpUrl parsed;
    bool parses = ZHttpParseUrl(url, &parsed);
    ZString target = ZString::FromCString(url);
    if (parses && !parsed.https && IsHstsHost(parsed.host.CStr())) {
        target = ZHttpUpgradeToHttps(url);
        // Kept in step with the rewritten target; otherwise the checks below would still treat it
        // as http.
        parsed.https = true;
    }
    response->Reset();
    if (httpsOnly && (!parses || !parsed.https)) return m_lastError = kZNetResultHttpsOnly, false;
    if (parses && parsed.https)
        return ExchangeTls("POST", target.CStr(), body, length, nullptr, nullptr, contentType,
                           response, timeoutMs);
    // No upgrade took place on this path, so url and target are the same text.
    return ExchangePlainWithRetry("POST", url, body, length, nullptr, nullptr, contentType,
                                  response, timeoutMs);
}
