// https URLs over a TLS connection.
#include "ZHttpClient.h"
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
    uint32_t timeout = uint32_t(timeoutMs > 0 ? timeoutMs : 0);
    bool keep = keepAlive && !upload;
    ZString settings = ConnectionSettings(true);
    if (keep) SwitchTls(url.host, url.port);
    ZTlsConnection* tls = nullptr;
    bool usable = keep && m_tls && !m_tls->IsClosed() && m_tlsPort == url.port &&
                  m_tlsHost.Equals(url.host) && m_tlsSettings.Equals(settings);
    if (usable) {
        tls = m_tls;
        m_tls = nullptr;
        m_reused = true;
    } else {
        CloseConnection();
        if (!ConnectTls(url, &tls, response, timeout)) return false;
    }
    bool h2 =
        http2Mode != 0 && !upload && (http2Mode == 2 || strcmp(tls->NegotiatedAlpn(), "h2") == 0);
    if (h2) {
        bool ok = Http2Request(tls, method, url, response);
        ZHttpDelete(tls);
        return ok;
    }
    bool kept = false;
    bool ok = RunExchange(kZHttpHeadTls, nullptr, tls, method, url, url.target.CStr(), body, length,
                          upload, uploadUser, contentType, response, timeout, &kept);
    if (ok && kept && keep) {
        m_tls = tls;
        m_tlsHost = url.host;
        m_tlsPort = url.port;
        m_tlsSettings = settings;
    } else {
        ZHttpDelete(tls);
    }
    return ok;
}

bool ZHttpClient::ExchangeTls(const char* method, const char* urlText, const uint8_t* body,
                              int32_t length, UploadCallback upload, void* uploadUser,
                              const char* contentType, ZHttpResponse* response, int32_t timeoutMs) {
    return WithOneRetry(&ZHttpClient::ExchangeTlsOnce, true, method, urlText, body, length, upload,
                        uploadUser, contentType, response, timeoutMs);
}
