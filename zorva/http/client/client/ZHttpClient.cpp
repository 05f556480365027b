#include "ZHttpClient.h"

#include "ZHttp2Session.h"
#include "ZHttpOwned.h"
#include "ZHttpPool.h"
#include "ZHttpRequestHead.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTime.h"
#include "ZTlsConnection.h"
#include "ZTlsTicketCache.h"

static bool HasControlByte(const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; *p; p++)
        if ((*p < 0x20 && *p != '\t') || *p == 0x7F) return true;
    return false;
}

ZHttpClient::ZHttpClient(ZEventLoop* loop) : m_loop(loop) {
    userAgent.SetCString("Zorva/1.0");
}

ZHttpClient::~ZHttpClient() {
    ZHttpDelete(m_pool);
    m_pool = nullptr;
    ClosePlain();
    ZHttpDelete(m_altSvc);
    ZHttpDelete(m_tickets);
    ClearClientCertificate();
    for (int32_t i = 0; i < m_anchorCount; i++)
        m_anchors[i].Clear();
    extraHeaders.SecureClear();
    proxyAuthorization.SecureClear();
    socks5Password.SecureClear();
    m_leftover.SecureRelease();
}

int64_t ZHttpClient::NowMs() const {
    return ZTime::NowMs();
}

int64_t ZHttpClient::PoolNowMs() const {
    return clock ? clock() : ZTime::NowMs();
}

void ZHttpClient::SetErrorOnce(int32_t code) {
    if (m_lastError == 0) m_lastError = code;
}

void ZHttpClient::SetUserAgent(const char* text) {
    if (text && *text && !HasControlByte(text)) userAgent.SetCString(text);
}

bool ZHttpClient::AddHeader(const char* line) {
    if (!line || !*line || HasControlByte(line)) return false;
    // Built anew, so no grown-out block keeps a credential unwiped.
    ZString joined;
    joined.Reserve(extraHeaders.Length() + ZString::StrLen(line) + 2);
    joined.Append(extraHeaders);
    joined.AppendCString(line);
    joined.AppendCString("\r\n");
    extraHeaders.SecureClear();
    extraHeaders.Swap(joined);
    return true;
}

void ZHttpClient::SetClientCertificate(const ZBytes& chain, const ZBytes& privateKey) {
    ClearClientCertificate();
    m_clientChain = chain;
    m_clientKey = privateKey;
    if (!m_clientKey.MakeUnique()) return;
    m_clientCertificateSet = true;
    ClosePlain();
    ClosePool();
}

void ZHttpClient::ClearClientCertificate() {
    if (m_clientKey.Size() > 0 && m_clientKey.MakeUnique())
        ZSecureZero(m_clientKey.WritableData(), uint64_t(m_clientKey.Size()));
    m_clientKey.SecureRelease();
    m_clientChain.Clear();
    if (!m_clientCertificateSet) return;
    m_clientCertificateSet = false;
    CloseConnection();
    ClosePool();
}

bool ZHttpClient::AddTrustAnchor(const ZBytes& anchor) {
    if (anchor.Size() == 0 || m_anchorCount >= kMaxAnchors) return false;
    m_anchors[m_anchorCount++] = anchor;
    return true;
}

void ZHttpClient::SetCipherSuites(const uint16_t* ids, int32_t count) {
    m_suiteCount = 0;
    for (int32_t i = 0; ids && i < count && m_suiteCount < 3; i++)
        m_suites[m_suiteCount++] = ids[i];
}

void ZHttpClient::CloseConnection() {
    ZHttpDelete(m_http2);
    m_http2 = nullptr;
    ZHttpDelete(m_tls);
    m_tls = nullptr;
    m_tlsHost.Clear();
    m_tlsPort = 0;
}

void ZHttpClient::ClosePlain() {
    ZHttpDelete(m_plain);
    m_plain = nullptr;
    m_plainHost.Clear();
    m_plainPort = 0;
    CloseConnection();
}

ZTlsTicketCache* ZHttpClient::TicketCache() {
    if (!ticketsEnabled) return nullptr;
    if (externalTicketCache) return externalTicketCache;
    if (!m_tickets) m_tickets = ZHttpNew<ZTlsTicketCache>();
    return m_tickets;
}

void ZHttpClient::ResetAttempt() {
    m_reused = false;
    m_bytesReceived = false;
    m_firstByteMs = 0;
}

bool ZHttpClient::BeginExchange(const char* method, const char* contentType) {
    m_lastError = 0;
    requestsMade++;
    m_leftover.Clear();
    return m_loop && ZHttpValidateRequest(method, contentType);
}

void ZHttpClient::SplitTimeout(int32_t totalMs, uint32_t* connectMs, uint32_t* readMs) const {
    int32_t t = totalMs > 0 ? totalMs : 0;
    int32_t c = connectTimeoutMs > 0 ? connectTimeoutMs : t / 2;
    *connectMs = uint32_t(c);
    *readMs = uint32_t(c < t ? t - c : t);
}
