// A KeyUpdate from the server, and our answer when it asks for one.
#include "ZTlsConnection.h"

#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTls13Record.h"
#include "ZTlsHashSuite.h"
#include "ZTlsRead.h"
#include "ZTlsTypes.h"

#include <cstring>

// secret = Expand-Label(secret, "traffic upd", "", hash length) over its
// first hash-length bytes, then new key and IV from it.
bool ZTlsConnection::AdvanceTrafficSecret(uint8_t* secret, uint8_t* key, uint8_t* iv) const {
    const ZTlsHashSuite* h = ZTlsHashSuite::ForLength(m_hashLength);
    if (!h) return false;
    uint8_t next[48];
    bool ok = ZTls13Steps::ExpandSecret(*h, secret, "traffic upd", nullptr, 0, next);
    if (ok) memcpy(secret, next, size_t(h->length));
    ZSecureZero(next, sizeof next);
    int32_t keyLength = m_suite == ZTlsType::kAes128GcmSha256 ? 16 : 32;
    return ok && ZTls13Steps::TrafficKeys(*h, secret, keyLength, key, iv);
}

// KeyUpdate(update_not_requested) under the current client keys.
bool ZTlsConnection::SendKeyUpdate() {
    static const uint8_t kMessage[5] = {ZTlsType::kKeyUpdate, 0, 0, 1, 0};
    uint8_t record[sizeof kMessage + ZTls13::kRecordOverhead];
    int32_t length = 0;
    if (!m_stream ||
        !Seal13(m_application.clientKey, m_application.clientIv, m_application.clientSequence,
                ZTlsType::kHandshake, kMessage, sizeof kMessage, record, &length))
        return false;
    m_application.clientSequence++;
    return m_stream->Write(record, length) == length;
}

bool ZTlsConnection::HandleKeyUpdate(const uint8_t* body, int32_t length) {
    uint8_t request = 0;
    if (!ZTlsParseKeyUpdate(body, length, &request)) return false;
    ZTls13Epoch& a = m_application;
    if (!AdvanceTrafficSecret(a.serverSecret, a.serverKey, a.serverIv)) return false;
    a.serverSequence = 0;
    if (request == 0) return true;
    if (!SendKeyUpdate() || !AdvanceTrafficSecret(a.clientSecret, a.clientKey, a.clientIv))
        return false;
    a.clientSequence = 0;
    return true;
}
