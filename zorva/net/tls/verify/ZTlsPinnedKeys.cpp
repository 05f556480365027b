// Pins: base64 SHA-256 digests of the server's SubjectPublicKeyInfo, the
// list separated by ";" and compared byte for byte.
#include "ZBase64.h"
#include "ZSha256.h"
#include "ZTlsConnection.h"
#include "ZX509.h"

#include <cstring>

bool ZTlsConnection::CheckPinnedKeys(const uint8_t* leaf, int32_t length) const {
    // Without pins every leaf passes, even a null one; with pins, a leaf whose key info cannot be
    // read fails.
    if (m_pinnedKeys.IsEmpty()) return true;
    const uint8_t* spki = nullptr;
    int32_t spkiLength = 0;
    if (!leaf || !ZX509::GetSpki(leaf, length, &spki, &spkiLength)) return false;
    uint8_t digest[32];
    // 32 bytes make 44 base64 characters with padding, which leaves no room for a NUL, so entries
    // are compared by length.
    char pin[44];
    ZSha256::Hash(spki, spkiLength, digest);
    ZBase64Encode(digest, 32, pin);
    const char* list = m_pinnedKeys.CStr();
    int32_t total = m_pinnedKeys.Length();
    // Two pins give a total of 89: entries start at 0 and 45, then 90 ends the loop.
    for (int32_t start = 0; start <= total;) {
        const char* end =
            static_cast<const char*>(memchr(list + start, ';', size_t(total - start)));
        int32_t entry = end ? int32_t(end - list) - start : total - start;
        if (entry == 44 && memcmp(list + start, pin, 44) == 0) return true;
        start += entry + 1;
    }
    return false;
}
