// Construction, destruction and the options of a TLS connection.
#include "ZTlsConnection.h"

#include "ZTcpStream.h"
#include "ZTlsTypes.h"

// Sets up and tears down the connection object and stores the options a later handshake works
// from. ALPN names, suites and pins are kept in members, whereas the no-delay and low-water
// settings go straight to the current stream, so a call made before there is one is not
// remembered. The destructor closes first, while the keys are still there, and then wipes and
// releases the rest.
ZTlsConnection::ZTlsConnection(ZEventLoop* loop) : m_loop(loop) {
    m_tls12.keyLength = 16;
}

ZTlsConnection::~ZTlsConnection() {
    Close();
    WipeSecrets();
    ClearBuffers();
    m_clientChain.SecureRelease();
    ZTlsPrivateKey::Wipe(&m_clientKey);
    m_certificateRequest.Clear();
    m_clientHello.Clear();
    m_serverHello.Clear();
    m_ed25519Roots.Clear();
    ZTrustStore::Clear(&m_trustStore);
}

bool ZTlsConnection::SetNoDelay(bool on) {
    return m_stream && m_stream->SetNoDelay(on);
}

void ZTlsConnection::SetReadLowWater(int32_t bytes, uint32_t holdMs) {
    if (m_stream) m_stream->SetReadLowWater(bytes, holdMs);
}

void ZTlsConnection::SetAlpn(const char* const* names, int32_t count) {
    for (ZString& name : m_alpn)
        name.Clear();
    m_alpnCount = 0;
    m_negotiatedAlpn.Clear();
    if (!names) return;
    // The limit counts positions, nulls included: a name in fifth place is ignored even when an
    // earlier entry was null.
    for (int32_t i = 0; i < count && i < kMaxAlpn; i++)
        if (names[i]) m_alpn[m_alpnCount++].AssignCString(names[i]);
}

bool ZTlsConnection::SetCipherSuites(const uint16_t* ids, int32_t count) {
    if (!ids || count <= 0) return false;
    // Collected aside so that a list without a usable id leaves m_suites untouched. For example,
    // 0x1302, 0x1304, 0x1302, 0x1301 becomes 0x1302, 0x1301.
    uint16_t kept[kMaxSuites];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < count && keptCount < kMaxSuites; i++) {
        uint16_t id = ids[i];
        if (id < ZTlsType::kAes128GcmSha256 || id > ZTlsType::kChaCha20Poly1305Sha256) continue;
        bool seen = false;
        for (int32_t k = 0; k < keptCount; k++)
            seen = seen || kept[k] == id;
        if (!seen) kept[keptCount++] = id;
    }
    if (keptCount == 0) return false;
    for (int32_t k = 0; k < keptCount; k++)
        m_suites[k] = kept[k];
    m_suiteCount = keptCount;
    return true;
}

void ZTlsConnection::SetPinnedPublicKeys(const char* text) {
    if (text)
        m_pinnedKeys.AssignCString(text);
    else
        m_pinnedKeys.Clear();
}
