// https URLs over a TLS connection: HTTP/1.1, or HTTP/2 when both sides
// speak it, on the current connection, a pooled one or a new one.
#include "ZHttp2Request.h"
#include "ZHttp2Session.h"
#include "ZHttpClient.h"
#include "ZHttpDeadline.h"
#include "ZHttpOwned.h"
#include "ZHttpRequestHead.h"
#include "ZHttpUrl.h"
#include "ZTlsConnection.h"

#include <cstring>

bool ZHttpClient::ExchangeTlsOnce(const char* method, const char* urlText, const uint8_t* body,
                                  int32_t length, UploadCallback upload, void* uploadUser,
                                  const char* contentType, ZHttpResponse* response,
                                  int32_t timeoutMs) {
    ZHttpUrl url;
    if (!BeginExchange(method, contentType) || !ZHttpParseUrl(urlText, &url) || !url.https)
        return false;
    ZNetDeadline deadline = ZHttpDeadline(timeoutMs);
    // Requests with an upload callback use neither HTTP/2 nor a kept connection, so they always
    // get a new one.
    bool keep = keepAlive && !upload;
    bool h2ok = http2Mode != 0 && !upload && !(http2FollowsKeepAlive && !keepAlive);
    // h2ok implies this condition, so a failure returns before ExchangeTlsNew writes through m_h2.
    if (http2Mode != 0 && !upload && !Http2Shared())
        return SetErrorOnce(kZNetResultOutOfMemory), false;
    ZString settings = ConnectionSettings(true);
    // The wait comes before m_http2 and m_tls are looked at, because another coroutine may set up
    // the session in the meantime.
    if (h2ok && !Http2AwaitConnect(url, deadline)) return false;
    bool ended = m_http2 && (m_http2->IsDead() || m_http2->GoAwayReceived());
    // A session that is ending is closed only when no other request is using it.
    if (ended && !Http2Busy()) CloseConnection();
    if ((keep || h2ok) && !Http2Busy()) SwitchTls(url.host, url.port);
    bool same = m_tls && !m_tls->IsClosed() && m_tlsPort == url.port &&
                m_tlsHost.Equals(url.host) && m_tlsSettings.Equals(settings);
    if (same && m_http2 && h2ok && !m_http2->IsDead() && !m_http2->GoAwayReceived()) {
        // m_tls stays in place here, unlike in the HTTP/1.1 case below, because several requests
        // can share the session at once.
        m_reused = true;
        bool ok = Http2Request(m_tls, method, url, body, length, contentType, response, deadline);
        Http2AfterCurrent(ok, h2ok);
        return ok;
    }
    if (same && keep && !m_http2) {
        ZTlsConnection* tls = m_tls;
        // The connection passes to ExchangeTls11, which puts it back or deletes it.
        m_tls = nullptr;
        m_reused = true;
        return ExchangeTls11(tls, url, method, body, length, upload, uploadUser, contentType,
                             response, deadline, keep, settings);
    }
    return ExchangeTlsNew(url, method, body, length, upload, uploadUser, contentType, response,
                          deadline, keep, h2ok, settings);
}

// Connects, then chooses by the negotiated protocol and by whether a current connection exists:
// adopt the new one as the shared session, use it for this request only, or run HTTP/1.1 on it.
bool ZHttpClient::ExchangeTlsNew(const ZHttpUrl& url, const char* method, const uint8_t* body,
                                 int32_t length, UploadCallback upload, void* uploadUser,
                                 const char* contentType, ZHttpResponse* response,
                                 const ZNetDeadline& deadline, bool keep, bool h2ok,
                                 const ZString& settings) {
    bool others = Http2Busy();
    // The first coroutine connects; the others for this origin wait for it.
    bool connecting = h2ok && !others;
    if (connecting) {
        m_h2->pending = true;
        m_h2->host = url.host;
        m_h2->port = url.port;
    }
    // Closing now would cut off the other requests, so a busy connection stays current and the new
    // one lives beside it.
    if (!others) CloseConnection();
    ZTlsConnection* tls = nullptr;
    uint32_t connectMs = 0;
    bool connected = deadline.NextWait(&connectMs) ? ConnectTls(url, &tls, response, connectMs)
                                                   : (SetErrorOnce(kZNetResultTimedOut), false);
    // Mode 2 uses HTTP/2 without looking at the negotiated protocol; other nonzero modes need "h2"
    // from the handshake.
    bool h2 = connected && http2Mode != 0 && !upload &&
              (http2Mode == 2 || strcmp(tls->NegotiatedAlpn(), "h2") == 0);
    // Frames of many streams go out as small writes that must not wait for
    // each other's acknowledgement.
    if (h2) tls->SetNoDelay(true);
    bool adopted = h2 && !m_tls && Http2AdoptCurrent(tls, url, settings);
    // Must follow the adoption, so that waiting coroutines find the session, and precede the
    // returns below, so that a failed connect releases them too.
    if (connecting) Http2EndConnect();
    if (!connected) return false;
    if (h2 && !m_tls) { // no session could be made
        ZHttpDelete(tls);
        return SetErrorOnce(kZNetResultOutOfMemory), false;
    }
    if (adopted) {
        bool ok = Http2Request(m_tls, method, url, body, length, contentType, response, deadline);
        Http2AfterCurrent(ok, h2ok);
        return ok;
    }
    if (h2) { // another connection is current and in use: this one is for this request only
        bool ok = Http2Request(tls, method, url, body, length, contentType, response, deadline);
        ZHttpDelete(tls);
        return ok;
    }
    // The connection may be kept only if the place of the current one is free.
    return ExchangeTls11(tls, url, method, body, length, upload, uploadUser, contentType, response,
                         deadline, keep && !m_tls, settings);
}

bool ZHttpClient::ExchangeTls11(ZTlsConnection* tls, const ZHttpUrl& url, const char* method,
                                const uint8_t* body, int32_t length, UploadCallback upload,
                                void* uploadUser, const char* contentType, ZHttpResponse* response,
                                const ZNetDeadline& deadline, bool keep, const ZString& settings) {
    bool kept = false;
    bool ok = RunExchange(kZHttpHeadTls, nullptr, tls, method, url, url.target.CStr(), body, length,
                          upload, uploadUser, contentType, response, deadline, &kept);
    // m_tls is tested again because another coroutine may have filled it during the exchange;
    // overwriting it would lose that connection.
    if (ok && kept && keep && !m_tls) {
        m_tls = tls;
        m_tlsHost = url.host;
        m_tlsPort = url.port;
        m_tlsSettings = settings;
    } else {
        ZHttpDelete(tls);
    }
    return ok;
}

// Each call of ExchangeTlsOnce chooses its connection afresh, so a further attempt does not depend
// on the one before.
bool ZHttpClient::ExchangeTls(const char* method, const char* urlText, const uint8_t* body,
                              int32_t length, UploadCallback upload, void* uploadUser,
                              const char* contentType, ZHttpResponse* response, int32_t timeoutMs) {
    return WithOneRetry(&ZHttpClient::ExchangeTlsOnce, true, method, urlText, body, length, upload,
                        uploadUser, contentType, response, timeoutMs);
}
