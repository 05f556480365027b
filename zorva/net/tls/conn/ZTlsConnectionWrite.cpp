// Writing application data in TLS 1.3 records.
#include "ZTlsConnection.h"

#include "ZAlloc.h"
#include "ZTcpStream.h"
#include "ZTls13Record.h"
#include "ZTlsTypes.h"

int32_t ZTlsConnection::Write(const void* data, int32_t length) {
    if (!data || length <= 0 || !m_connected || !m_stream || m_closed) return -1;
    auto* bytes = static_cast<const uint8_t*>(data);
    int32_t sent = 0;
    while (sent < length) {
        int32_t chunk = length - sent < kMaxRecordContent ? length - sent : kMaxRecordContent;
        if (WriteRecord(bytes + sent, chunk) != chunk) break;
        sent += chunk;
    }
    return sent > 0 ? sent : -1;
}

int32_t ZTlsConnection::WriteRecord(const uint8_t* chunk, int32_t length) {
    if (!chunk || length < 1 || length > kMaxRecordContent || !m_stream || m_closed) return -1;
    if (m_tls12InUse) return WriteRecord12(chunk, length);
    if (m_application.clientSequence == ZTls13::kExhausted) return -1;
    auto* record = static_cast<uint8_t*>(ZMalloc(uint64_t(length) + ZTls13::kRecordOverhead));
    if (!record) return -1;
    int32_t recordLength = 0;
    bool ok = Seal13(m_application.clientKey, m_application.clientIv, m_application.clientSequence,
                     ZTlsType::kApplicationData, chunk, length, record, &recordLength);
    if (ok) {
        m_application.clientSequence++;
        ok = m_stream->Write(record, recordLength) == recordLength;
    }
    ZFree(record);
    return ok ? length : -1;
}

bool ZTlsConnection::Seal13(const uint8_t* key, const uint8_t iv[12], uint64_t sequence,
                            uint8_t type, const uint8_t* content, int32_t length, uint8_t* out,
                            int32_t* outLength) const {
    if (sequence == ZTls13::kExhausted) return false;
    return ZTls13::SealBySuite(m_suite, key, iv, sequence, type, content, length, out, outLength);
}
