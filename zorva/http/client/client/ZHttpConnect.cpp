// Opening connections: the plain and TLS routes, and the settings a
// connection is bound to.
#include "ZHttpClient.h"
#include "ZHttpOwned.h"
#include "ZHttpUrl.h"
#include "ZSecureZero.h"
#include "ZSha256.h"
#include "ZTcpStream.h"
#include "ZTime.h"
#include "ZTlsConnection.h"

namespace {

// Opens plain and TLS connections and computes the digest that decides whether a pooled one may be
// reused. ConnectPlain and ConnectTls choose the route in the same order: SOCKS5, SOCKS4, HTTP
// proxy, then direct, the first configured host winning. The caller receives the connection
// through out only on success; on failure it is deleted and an error set. An option missing from
// the digest would let connections be shared across its values. Variable-length items are hashed
// with their length first, so "ab", "c" and "a", "bc" differ.
void HashText(ZSha256* h, const ZString& text) {
    int32_t n = text.Length();
    ZSha256::Update(h, &n, 4);
    ZSha256::Update(h, text.CStr(), n);
}

// Ports, flags and sizes are all widened to eight bytes, so each takes the same space in the hash
// whatever its own type.
void HashValue(ZSha256* h, int64_t value) {
    ZSha256::Update(h, &value, 8);
}

void HashBytes(ZSha256* h, const ZBytes& bytes) {
    HashValue(h, bytes.Size());
    ZSha256::Update(h, bytes.Data(), bytes.Size());
}

// Turns an empty setting into a null pointer, so an unset user, password or proxy authorization is
// passed as absent, not as empty text.
const char* OrNull(const ZString& text) {
    return text.IsEmpty() ? nullptr : text.CStr();
}

} // namespace

// A digest, so no credential stays in the pool's slots.
ZString ZHttpClient::ConnectionSettings(bool tls) const {
    ZSha256 h;
    ZSha256::Init(&h);
    HashText(&h, socks5Host), HashValue(&h, socks5Port), HashText(&h, socks5User);
    HashText(&h, socks5Password), HashText(&h, socks4Host), HashValue(&h, socks4Port);
    HashText(&h, socks4UserId), HashValue(&h, socks4RemoteResolve);
    HashText(&h, httpProxyHost), HashValue(&h, httpProxyPort), HashText(&h, bindAddress);
    HashValue(&h, bindPort), HashValue(&h, addressFamily), HashText(&h, resolveOverrides);
    // These settings matter only to a TLS connection. Leaving them out of the plain digest lets
    // plain connections be reused after, say, a change of pinned keys.
    if (tls) {
        HashText(&h, proxyAuthorization), HashValue(&h, insecure), HashValue(&h, verifyStatus);
        HashText(&h, pinnedPublicKeys), HashValue(&h, m_clientCertificateSet);
        HashBytes(&h, m_clientChain), HashValue(&h, offerHybridShare);
        if (m_clientKey) ZSha256::Update(&h, m_clientKey, sizeof *m_clientKey);
        for (int32_t i = 0; i < m_anchorCount; i++)
            HashBytes(&h, m_anchors[i]);
        // Two bytes per suite, in order, so the same suites in another order give another digest.
        ZSha256::Update(&h, m_suites, 2 * m_suiteCount);
        HashValue(&h, m_suiteCount), HashValue(&h, http2Mode);
    }
    ZSha256::Final(&h);
    // The 32 raw bytes may include zeros, so the length is given and the result must not be
    // treated as a C string.
    ZString digest = ZString::FromData((const char*)h.state, 32);
    // The hash state has taken in passwords and possibly the client key, so it is cleared before
    // the stack is reused.
    ZSecureZero(&h, sizeof h);
    return digest;
}

// Through an HTTP proxy this connects to the proxy itself and asks for no tunnel, unlike
// ConnectTls. *out is written only on success.
bool ZHttpClient::ConnectPlain(const ZHttpUrl& url, ZTcpStream** out, ZHttpResponse* response,
                               uint32_t timeoutMs) {
    ZTcpStream* stream = ZHttpNew<ZTcpStream>(m_loop);
    if (!stream) return SetErrorOnce(kZNetResultOutOfMemory), false;
    stream->SetPreferredFamily(addressFamily);
    stream->SetLocalBind(bindAddress, bindPort);
    int64_t start = NowMs();
    bool ok;
    if (!socks5Host.IsEmpty())
        ok = stream->ConnectViaSocks5(url.host.CStr(), url.port, socks5Host.CStr(), socks5Port,
                                      OrNull(socks5User), OrNull(socks5Password), timeoutMs);
    else if (!socks4Host.IsEmpty())
        ok = stream->ConnectViaSocks4(url.host.CStr(), url.port, socks4Host.CStr(), socks4Port,
                                      socks4UserId.CStr(), socks4RemoteResolve, timeoutMs);
    else if (!httpProxyHost.IsEmpty())
        ok = stream->Connect(httpProxyHost.CStr(), httpProxyPort, timeoutMs);
    else {
        ZString address;
        uint16_t port = url.port;
        // An override can replace both address and port for the connection alone; the URL keeps
        // its own host. Without one, the URL's host is used.
        if (!LookupResolveOverride(url.host.CStr(), url.port, &address, &port)) address = url.host;
        ok = stream->Connect(address.CStr(), port, timeoutMs);
    }
    if (!ok) {
        // A stream that failed without a code of its own is reported as "could not connect", so
        // the error is never zero.
        SetErrorOnce(stream->ResultCode() ? stream->ResultCode() : kZNetResultCouldNotConnect);
        ZHttpDelete(stream);
        return false;
    }
    if (tcpNoDelay) stream->SetNoDelay(true);
    response->newConnection = 1;
    // No TLS handshake follows, so the total and the TCP time are the same value.
    response->timings[kZHttpTimeConnect] = int32_t(NowMs() - start);
    response->timings[kZHttpTimeTcpConnect] = response->timings[kZHttpTimeConnect];
    *out = stream;
    return true;
}

// Builds a connection with its options set but not yet connected. Null means that either the
// allocation or the client certificate failed.
ZTlsConnection* ZHttpClient::NewTlsConnection(bool forProxy) {
    ZTlsConnection* tls = ZHttpNew<ZTlsConnection>(m_loop);
    if (!tls) return nullptr;
    tls->offerHybridShare = offerHybridShare ? 1 : 0;
    if (m_suiteCount > 0) tls->SetCipherSuites(m_suites, m_suiteCount);
    tls->bindAddress = bindAddress;
    tls->bindPort = bindPort;
    // The proxy hop and the origin each have their own switch, so relaxing verification for one
    // leaves the other as it was.
    bool skipVerify = forProxy ? proxyInsecure : insecure;
    tls->SetInsecure(skipVerify);
    tls->SetUseSystemTrustStore(!skipVerify);
    // Tickets, pins, extra anchors, the client certificate and ALPN belong to the origin, so a
    // proxy connection goes without them.
    if (forProxy) return tls;
    tls->ticketCache = TicketCache();
    if (!pinnedPublicKeys.IsEmpty()) tls->SetPinnedPublicKeys(pinnedPublicKeys.CStr());
    tls->verifyStatus = verifyStatus ? 1 : 0;
    for (int32_t i = 0; i < m_anchorCount; i++)
        tls->AddTrustAnchor(m_anchors[i].Data(), m_anchors[i].Size());
    // The chain was checked against the key when it was set.
    if (m_clientCertificateSet &&
        !tls->SetClientCertificate(m_clientChain.Data(), m_clientChain.Size(), *m_clientKey)) {
        ZHttpDelete(tls);
        return nullptr;
    }
    // The list is in order of preference, with HTTP/1.1 to fall back on. In mode 0 no ALPN is
    // offered, so the server cannot select HTTP/2 through it.
    if (http2Mode != 0) {
        static const char* const kAlpn[] = {"h2", "http/1.1"};
        tls->SetAlpn(kAlpn, 2);
    }
    return tls;
}

bool ZHttpClient::ConnectTls(const ZHttpUrl& url, ZTlsConnection** out, ZHttpResponse* response,
                             uint32_t timeoutMs) {
    ZTlsConnection* tls = NewTlsConnection(false);
    if (!tls) return SetErrorOnce(kZNetResultOutOfMemory), false;
    // The default family is a static setting, not one of this connection, so the old value is kept
    // to be put back.
    int32_t family = ZTcpStream::SetDefaultAddressFamily(addressFamily);
    int64_t start = NowMs();
    const char* host = url.host.CStr();
    // Filled by a resolve override or, failing that, by an Alt-Svc entry, and only when no proxy
    // is set. The connection then goes to that address while the URL's host is still passed as the
    // server name.
    ZString address;
    uint16_t port = url.port;
    bool ok;
    if (!socks5Host.IsEmpty())
        ok = tls->ConnectViaSocks5(host, url.port, socks5Host.CStr(), socks5Port,
                                   OrNull(socks5User), OrNull(socks5Password), timeoutMs);
    else if (!socks4Host.IsEmpty())
        ok = tls->ConnectViaSocks4(host, url.port, socks4Host.CStr(), socks4Port,
                                   socks4UserId.CStr(), socks4RemoteResolve, timeoutMs);
    else if (!httpProxyHost.IsEmpty())
        ok = tls->ConnectViaHttpProxy(host, url.port, httpProxyHost.CStr(), httpProxyPort,
                                      timeoutMs, OrNull(proxyAuthorization));
    else if (LookupResolveOverride(host, url.port, &address, &port) ||
             LookupAltSvc(host, url.port, &address, &port))
        ok = tls->ConnectWithServerName(address.CStr(), port, host, timeoutMs);
    else
        ok = tls->Connect(host, url.port, timeoutMs);
    // Restored before the result is looked at, so a failed connect puts it back too.
    ZTcpStream::SetDefaultAddressFamily(family);
    if (!FinishTlsConnect(tls, ok, start, response)) return false;
    *out = tls;
    return true;
}

// Takes charge of tls when the connect failed: it is deleted here and the caller must not use it
// again. On success the caller keeps it.
bool ZHttpClient::FinishTlsConnect(ZTlsConnection* tls, bool ok, int64_t startMs,
                                   ZHttpResponse* response) {
    if (!ok) {
        int32_t code = tls->ResultState() ? tls->ResultState() : kZNetResultCouldNotConnect;
        SetErrorOnce(code);
        if (m_lastError == kZNetResultCertificate) response->certificateError = m_lastError;
        ZHttpDelete(tls);
        return false;
    }
    response->newConnection = 1;
    // Measured from before the connect call, so it spans the whole route, while the two values
    // below are the TCP and handshake parts the connection timed itself.
    response->timings[kZHttpTimeConnect] = int32_t(NowMs() - startMs);
    response->timings[kZHttpTimeTcpConnect] = tls->ConnectTimeMs();
    response->timings[kZHttpTimeTls] = tls->HandshakeTimeMs();
    return true;
}
