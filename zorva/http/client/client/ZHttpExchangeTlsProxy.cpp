// http URLs sent to an HTTP proxy reached over TLS.
#include "ZHttpClient.h"
#include "ZHttpOwned.h"
#include "ZHttpRequestHead.h"
#include "ZHttpUrl.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

bool ZHttpClient::ExchangeViaTlsProxy(const char* method, const char* urlText, const uint8_t* body,
                                      int32_t length, const char* contentType,
                                      ZHttpResponse* response, int32_t timeoutMs) {
    if (httpsOnly) return m_lastError = kZNetResultHttpsOnly, false;
    m_lastError = 0;
    requestsMade++;
    m_leftover.Clear();
    ResetAttempt();
    ZHttpUrl url;
    if (!m_loop || !ZHttpValidateRequest(method, contentType) || !ZHttpParseHttpUrl(urlText, &url))
        return false;
    int32_t t = timeoutMs > 0 ? timeoutMs : 0;
    int32_t c = connectTimeoutMs > 0 ? connectTimeoutMs : t / 2;
    uint32_t readMs = uint32_t(t - c > 0 ? t - c : t);
    ZTlsConnection* tls = NewTlsConnection(true);
    if (!tls) return SetErrorOnce(kZNetResultOutOfMemory), false;
    int32_t family = ZTcpStream::SetDefaultAddressFamily(addressFamily);
    int64_t start = NowMs();
    bool connected = tls->Connect(httpProxyHost.CStr(), httpProxyPort, uint32_t(c));
    ZTcpStream::SetDefaultAddressFamily(family);
    if (!connected) {
        SetErrorOnce(tls->ResultState() ? tls->ResultState() : kZNetResultCouldNotConnect);
        ZHttpDelete(tls);
        return false;
    }
    response->newConnection = 1;
    response->timings[kZHttpTimeConnect] = int32_t(NowMs() - start);
    response->timings[kZHttpTimeTcpConnect] = tls->ConnectTimeMs();
    response->timings[kZHttpTimeTls] = tls->HandshakeTimeMs();
    ZString target = ZHttpDropFragment(urlText);
    bool keep = false;
    bool ok = RunExchange(kZHttpHeadTlsProxy, nullptr, tls, method, url, target.CStr(), body,
                          length, nullptr, nullptr, contentType, response, readMs, &keep);
    ZHttpDelete(tls);
    return ok;
}
