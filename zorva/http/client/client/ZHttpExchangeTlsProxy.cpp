// http URLs sent to an HTTP proxy reached over TLS.
#include "ZHttpClient.h"
#include "ZHttpDeadline.h"
#include "ZHttpOwned.h"
#include "ZHttpRequestHead.h"
#include "ZHttpUrl.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

// Makes a new TLS connection to the proxy for each request and runs a single attempt on it. There
// is no upload callback, so the body comes from memory.
bool ZHttpClient::ExchangeViaTlsProxy(const char* method, const char* urlText, const uint8_t* body,
                                      int32_t length, const char* contentType,
                                      ZHttpResponse* response, int32_t timeoutMs) {
    // The URL is plain http even though the way to the proxy is encrypted, so the https-only
    // setting refuses it before anything is connected.
    if (httpsOnly) return m_lastError = kZNetResultHttpsOnly, false;
    ResetAttempt();
    ZHttpUrl url;
    if (!BeginExchange(method, contentType) || !ZHttpParseHttpUrl(urlText, &url)) return false;
    ZNetDeadline deadline = ZHttpDeadline(timeoutMs);
    uint32_t connectMs = 0;
    if (!ConnectTimeout(timeoutMs, deadline, &connectMs)) return false;
    ZTlsConnection* tls = NewTlsConnection(true);
    if (!tls) return SetErrorOnce(kZNetResultOutOfMemory), false;
    // The address family is a default outside this object, so the previous value is put back right
    // after the connect, whether it worked or not.
    int32_t family = ZTcpStream::SetDefaultAddressFamily(addressFamily);
    int64_t start = NowMs();
    bool connected = tls->Connect(httpProxyHost.CStr(), httpProxyPort, connectMs);
    ZTcpStream::SetDefaultAddressFamily(family);
    if (!FinishTlsConnect(tls, connected, start, response)) return false;
    // The proxy gets the whole URL as the target, because it has to reach the server itself.
    ZString target = ZHttpDropFragment(urlText);
    bool keep = false;
    bool ok = RunExchange(kZHttpHeadTlsProxy, nullptr, tls, method, url, target.CStr(), body,
                          length, nullptr, nullptr, contentType, response, deadline, &keep);
    // The connection is deleted whatever RunExchange stored in keep.
    ZHttpDelete(tls);
    return ok;
}
