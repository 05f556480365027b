// The client certificate: configuring it, and the scheme chosen when a
// server asks for it.
#include "ZCertKey.h"
#include "ZTlsClientChain.h"
#include "ZTlsConnection.h"
#include "ZTlsWire.h"
#include "ZX509.h"

bool ZTlsConnection::SetClientCertificate(const uint8_t* chain, int32_t length,
                                          const ZTlsPrivateKey& key) {
    if (!chain || length <= 0 || key.keyType == ZTlsPrivateKey::kNone) return false;
    ZCertKey own;
    ZBytes ordered;
    if (!ZTlsPrivateKey::PublicKey(&key, &own) ||
        !ZX509::OrderClientChain(chain, length, &own, &ordered))
        return false;
    m_clientChain.SecureRelease();
    m_clientChain = static_cast<ZBytes&&>(ordered);
    ZTlsPrivateKey::Wipe(&m_clientKey);
    ZTlsPrivateKey::Assign(&m_clientKey, &key);
    m_clientCertificateConfigured = 1;
    return true;
}

// The first of the server's schemes (big-endian pairs) our key can sign
// with, and the chain to send with it; 0 without a usable certificate.
uint16_t ZTlsConnection::ChooseClientScheme(const uint8_t* schemeBytes, int32_t count,
                                            ZTlsClientChain* chain) const {
    if (!m_clientCertificateConfigured || !schemeBytes || count <= 0 ||
        !ZTlsClientChain::Split(m_clientChain, chain))
        return 0;
    uint16_t schemes[256];
    int32_t n = count < 256 ? count : 256;
    for (int32_t i = 0; i < n; i++)
        schemes[i] = ZTlsGet16(schemeBytes + 2 * i);
    uint16_t scheme = ZTlsPrivateKey::ChooseScheme(&m_clientKey, schemes, n);
    if (scheme == 0) chain->count = chain->bytes = 0;
    return scheme;
}
