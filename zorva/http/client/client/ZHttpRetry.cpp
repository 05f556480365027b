// The one retry of a request that met a connection the server had dropped.
#include "ZHttpClient.h"
#include "ZHttpDeadline.h"
#include "ZHttpOwned.h"
#include "ZHttpPool.h"
#include "ZHttpUrl.h"
#include "ZTcpStream.h"

bool ZHttpClient::UsesForwardProxy() const {
    return !httpProxyHost.IsEmpty() && socks5Host.IsEmpty() && socks4Host.IsEmpty();
}

bool ZHttpClient::PrepareRetry(bool tls, const char* urlText, bool upload,
                               ZHttpResponse* response) {
    // A request a graceful GOAWAY turned away was never seen by the server.
    bool unseen = tls && m_http2Unseen;
    m_http2Unseen = false;
    // Not while other coroutines use the connection: they still need it.
    if (!unseen && (!m_reused || upload || m_bytesReceived || (tls && Http2Busy()))) return false;
    ZHttpUrl url;
    if (ZHttpParseUrl(urlText, &url)) {
        bool proxy = !tls && UsesForwardProxy();
        ForgetOrigin(proxy ? httpProxyHost.CStr() : url.host.CStr(),
                     proxy ? httpProxyPort : url.port);
    }
    if (tls) {
        if (!Http2Busy()) CloseConnection();
    } else {
        ZHttpDelete(m_plain);
        m_plain = nullptr;
    }
    if (m_pool) m_pool->noHandout = true;
    response->Reset();
    m_lastError = 0;
    ResetAttempt();
    return true;
}

bool ZHttpClient::WithOneRetry(ExchangeFn exchange, bool tls, const char* method, const char* url,
                               const uint8_t* body, int32_t length, UploadCallback upload,
                               void* uploadUser, const char* contentType, ZHttpResponse* response,
                               int32_t timeoutMs) {
    ResetAttempt();
    ZNetDeadline deadline = ZHttpDeadline(timeoutMs);
    if ((this->*exchange)(method, url, body, length, upload, uploadUser, contentType, response,
                          timeoutMs))
        return true;
    // The server dropped an idle connection: once more on a fresh one,
    // within what is left of the time-out.
    int32_t leftMs = 0;
    if (!PrepareRetry(tls, url, upload != nullptr, response)) return false;
    if (!ZHttpTimeLeft(deadline, &leftMs)) {
        if (m_pool) m_pool->noHandout = false;
        return SetErrorOnce(kZNetResultTimedOut), false;
    }
    bool ok = (this->*exchange)(method, url, body, length, upload, uploadUser, contentType,
                                response, leftMs);
    if (m_pool) m_pool->noHandout = false;
    return ok;
}
