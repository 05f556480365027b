// http URLs over a plain stream: direct, through a forward proxy or SOCKS.
#include "ZHttpClient.h"
#include "ZHttpDeadline.h"
#include "ZHttpOwned.h"
#include "ZHttpRequestHead.h"
#include "ZHttpUrl.h"
#include "ZTcpStream.h"

// Runs one attempt on the kept connection if it still fits, otherwise on a new one. The stream
// belongs to this call while the exchange runs and ends up either back in m_plain or deleted.
bool ZHttpClient::ExchangePlain(const char* method, const char* urlText, const uint8_t* body,
                                int32_t length, UploadCallback upload, void* uploadUser,
                                const char* contentType, ZHttpResponse* response,
                                int32_t timeoutMs) {
    ZHttpUrl url;
    if (!BeginExchange(method, contentType) || !ZHttpParseHttpUrl(urlText, &url)) return false;
    ZNetDeadline deadline = ZHttpDeadline(timeoutMs);
    // A SOCKS host takes precedence over the HTTP proxy. With a forward proxy the connection is
    // matched by the proxy's host and port, so requests for different sites can share it.
    bool forwardProxy = !httpProxyHost.IsEmpty() && socks5Host.IsEmpty() && socks4Host.IsEmpty();
    const ZString& originHost = forwardProxy ? httpProxyHost : url.host;
    uint16_t originPort = forwardProxy ? httpProxyPort : url.port;
    ZString settings = ConnectionSettings(false);
    if (keepAlive) SwitchPlain(originHost, originPort);
    ZTcpStream* stream = nullptr;
    bool usable = keepAlive && m_plain && !m_plain->IsClosed() && m_plainPort == originPort &&
                  m_plainHost.Equals(originHost) && m_plainSettings.Equals(settings);
    if (usable) {
        stream = m_plain;
        // Cleared so that the stream has one owner during the exchange; a failed exchange then
        // cannot leave a broken connection behind for the next request.
        m_plain = nullptr;
        m_reused = true;
    } else {
        ZHttpDelete(m_plain);
        m_plain = nullptr;
        uint32_t connectMs = 0;
        if (!ConnectTimeout(timeoutMs, deadline, &connectMs) ||
            !ConnectPlain(url, &stream, response, connectMs))
            return false;
    }
    // A forward proxy needs the whole URL to know where to go, while a server reached directly or
    // through SOCKS gets only the target part.
    ZString target = forwardProxy ? ZHttpDropFragment(urlText) : url.target;
    bool keep = false;
    bool ok = RunExchange(kZHttpHeadPlain, stream, nullptr, method, url, target.CStr(), body,
                          length, upload, uploadUser, contentType, response, deadline, &keep);
    if (ok && keep) {
        // The host, port and settings are stored with the stream because the next call compares
        // all three before it reuses it.
        m_plain = stream;
        m_plainHost = originHost;
        m_plainPort = originPort;
        m_plainSettings = settings;
    } else {
        ZHttpDelete(stream);
    }
    return ok;
}

// ExchangePlain parses the URL, takes its deadline and picks its connection anew on each call, so
// it can be passed on whole as the attempt to run.
bool ZHttpClient::ExchangePlainWithRetry(const char* method, const char* urlText,
                                         const uint8_t* body, int32_t length, UploadCallback upload,
                                         void* uploadUser, const char* contentType,
                                         ZHttpResponse* response, int32_t timeoutMs) {
    return WithOneRetry(&ZHttpClient::ExchangePlain, false, method, urlText, body, length, upload,
                        uploadUser, contentType, response, timeoutMs);
}
