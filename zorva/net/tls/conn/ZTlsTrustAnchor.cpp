// Trust anchors a connection adds to its own trust store.
#include "ZTlsConnection.h"

#include "ZX509.h"

#include <cstring>

namespace {

// True when "-----BEGIN" starts below offset 256 with 10 bytes left from there.
bool LooksLikePem(const uint8_t* data, int32_t length) {
    static const char kBegin[] = "-----BEGIN";
    for (int32_t at = 0; at < 256 && at + 10 <= length; at++)
        if (memcmp(data + at, kBegin, 10) == 0) return true;
    return false;
}

} // namespace

bool ZTlsConnection::AddTrustAnchor(const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return false;
    if (LooksLikePem(data, length)) {
        int32_t added = 0;
        ZTrustStore::AddPem(&m_trustStore, reinterpret_cast<const char*>(data), length, &added);
        return added > 0;
    }
    if (ZTrustStore::AddCertificate(&m_trustStore, data, length)) return true;
    // An Ed25519 root is taken only from a certificate's key, never from a
    // scan of arbitrary bytes, which could find a key the data merely quotes.
    uint8_t root[32];
    if (!ZX509::GetEd25519Key(data, length, root)) return false;
    for (int32_t i = 0; i < m_rootKeyCount; i++)
        if (memcmp(m_ed25519Roots.Data() + 32 * i, root, 32) == 0) return true;
    int32_t room = m_ed25519Roots.Size();
    if (room < 32 * (m_rootKeyCount + 1) && !m_ed25519Roots.Resize(room == 0 ? 32 : 2 * room))
        return false;
    memcpy(m_ed25519Roots.WritableData() + 32 * m_rootKeyCount, root, 32);
    m_rootKeyCount++;
    return true;
}
