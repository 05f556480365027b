/*
 * Holds the client's set-up and tear-down, its option setters, and the small steps an exchange
 * starts with. Current connections, the pool and the resumption tickets are tied to the client
 * certificate: changing it goes through ForgetIdentity, which drops them all. BeginExchange clears
 * the last error, after which SetErrorOnce keeps the first failure reported. Credentials are wiped
 * before their memory is given up.
 */
#include "ZHttpClient.h"

#include "ZCertKey.h"
#include "ZHttp2Request.h"
#include "ZHttp2Session.h"
#include "ZHttpOwned.h"
#include "ZHttpPool.h"
#include "ZHttpRequestHead.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTime.h"
#include "ZTlsConnection.h"
#include "ZTlsPrivateKey.h"
#include "ZTlsTicketCache.h"
#include "ZX509.h"

#include <cstring>

// Refusing CR and LF keeps a caller's text from starting a header line of its own. Bytes are read
// as unsigned, so those from 0x80 up pass instead of looking negative.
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
    // Cleared because ClearClientCertificate below can reach ClosePool through ForgetIdentity,
    // which must not meet a freed pool.
    m_pool = nullptr;
    ClosePlain();
    ZHttpDelete(m_altSvc);
    ClearClientCertificate();
    ZHttpDelete(m_tickets);
    ZHttpDelete(m_h2);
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
    // Later errors are often consequences of the first, so the first code stays until
    // BeginExchange resets it.
    if (m_lastError == 0) m_lastError = code;
}

void ZHttpClient::SetUserAgent(const char* text) {
    if (text && *text && !HasControlByte(text)) userAgent.SetCString(text);
}

bool ZHttpClient::AddHeader(const char* line) {
    if (!line || !*line || HasControlByte(line)) return false;
    // Built anew, so no grown-out block keeps a credential unwiped.
    ZString joined;
    // Room for the old lines, the new one and its CRLF: 20 bytes held and a line of 12 reserve 34,
    // so the appends need not grow the block.
    joined.Reserve(extraHeaders.Length() + ZString::StrLen(line) + 2);
    joined.Append(extraHeaders);
    joined.AppendCString(line);
    joined.AppendCString("\r\n");
    extraHeaders.SecureClear();
    extraHeaders.Swap(joined);
    return true;
}

// The chain in sending order, when its first certificate carries the key.
static bool OrderChainForKey(const ZBytes& chain, const ZTlsPrivateKey& key, ZBytes* ordered) {
    ZCertKey own, leaf;
    memset(&own, 0, sizeof own);
    memset(&leaf, 0, sizeof leaf);
    const uint8_t* certs[16];
    int32_t lengths[16];
    // Each step needs the result of the one before, and the chain stops at the first failure. The
    // leaf is read back from the ordered list and compared with the key's public half, so a chain
    // led by another certificate is refused.
    return chain.Size() > 0 && key.keyType != ZTlsPrivateKey::kNone &&
           ZTlsPrivateKey::PublicKey(&key, &own) &&
           ZX509::OrderClientChain(chain.Data(), chain.Size(), &own, ordered) &&
           ZX509::SplitDerList(ordered->Data(), ordered->Size(), certs, lengths, 16) > 0 &&
           ZX509::ReadPublicKey(certs[0], lengths[0], &leaf) && ZCertKey::Same(&leaf, &own);
}

bool ZHttpClient::SetClientCertificate(const ZBytes& chain, const ZTlsPrivateKey& key) {
    // Clearing first means that a failure below leaves no certificate set, not the former one.
    ClearClientCertificate();
    ZBytes ordered;
    if (!OrderChainForKey(chain, key, &ordered)) return false;
    m_clientKey = ZHttpNew<ZTlsPrivateKey>();
    if (!m_clientKey) return false;
    ZTlsPrivateKey::Assign(m_clientKey, &key);
    m_clientChain = static_cast<ZBytes&&>(ordered);
    m_clientCertificateSet = true;
    // Needed even though the clear above may have done it: with no earlier certificate that call
    // returns early, and connections made without one would remain.
    ForgetIdentity();
    return true;
}

// Connections and resumption tickets made under another certificate (or
// none) must not carry it on: a resumed session keeps the identity it was
// authenticated with.
void ZHttpClient::ForgetIdentity() {
    ClosePlain();
    ClosePool();
    ZHttpDelete(m_tickets);
    m_tickets = nullptr;
}

void ZHttpClient::ClearClientCertificate() {
    // The key is overwritten before its memory is freed.
    if (m_clientKey) ZTlsPrivateKey::Wipe(m_clientKey);
    ZHttpDelete(m_clientKey);
    m_clientKey = nullptr;
    m_clientChain.Clear();
    // Without a certificate in use, no connection carries its identity, so connections and tickets
    // are kept.
    if (!m_clientCertificateSet) return;
    m_clientCertificateSet = false;
    ForgetIdentity();
}

// Stores the bytes without parsing them, so true means only that there was room and the anchor was
// not empty.
bool ZHttpClient::AddTrustAnchor(const ZBytes& anchor) {
    if (anchor.Size() == 0 || m_anchorCount >= kMaxAnchors) return false;
    m_anchors[m_anchorCount++] = anchor;
    return true;
}

// Replaces the former list. Of four ids the first three are kept; null ids or a count of 0 leave
// the list empty.
void ZHttpClient::SetCipherSuites(const uint16_t* ids, int32_t count) {
    m_suiteCount = 0;
    for (int32_t i = 0; ids && i < count && m_suiteCount < 3; i++)
        m_suites[m_suiteCount++] = ids[i];
}

void ZHttpClient::CloseConnection() {
    // The HTTP/2 session goes before the TLS connection it runs over.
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

// An external cache wins over the client's own, which is made on first use and again after
// ForgetIdentity dropped it. Null when tickets are off or the allocation failed.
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
    // Counted before validation, so a refused request is included.
    requestsMade++;
    m_leftover.Clear();
    return m_loop && ZHttpValidateRequest(method, contentType);
}

bool ZHttpClient::ConnectTimeout(int32_t totalMs, const ZNetDeadline& deadline,
                                 uint32_t* connectMs) {
    int32_t t = totalMs > 0 ? totalMs : 0;
    int32_t c = connectTimeoutMs > 0 ? connectTimeoutMs : t / 2;
    uint32_t left = 0;
    if (!deadline.NextWait(&left)) return SetErrorOnce(kZNetResultTimedOut), false;
    *connectMs = c > 0 && (left == 0 || uint32_t(c) < left) ? uint32_t(c) : left;
    return true;
}
