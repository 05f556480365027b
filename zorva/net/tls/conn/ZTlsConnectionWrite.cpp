// Writing application data in TLS 1.3 records.
#include "ZTlsConnection.h"

#include "ZAlloc.h"
#include "ZTcpStream.h"
#include "ZTls13Record.h"
#include "ZTlsTypes.h"

// Cuts the caller's data into records, seals each one and writes it to the stream, all under one
// deadline. Write loops over WriteRecord, which picks the TLS version and, for TLS 1.3, builds the
// record with Seal13. If a later record fails, the result is the number of bytes in the records
// before it, or -1 if there were none. A time-out is reported as such even when earlier records
// went out.
int32_t ZTlsConnection::Write(const void* data, int32_t length, uint32_t timeoutMs) {
    if (!data || length <= 0 || !m_connected || !m_stream || m_closed) return -1;
    auto* bytes = static_cast<const uint8_t*>(data);
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    int32_t sent = 0;
    while (sent < length) {
        // One byte more than kMaxRecordContent makes two records, a full one and one of a single
        // byte.
        int32_t chunk = length - sent < kMaxRecordContent ? length - sent : kMaxRecordContent;
        uint32_t waitMs = 0;
        if (!deadline.NextWait(&waitMs)) return AbandonWrite();
        int32_t written = WriteRecord(bytes + sent, chunk, waitMs);
        if (written == kZNetErrTimedOut) return kZNetErrTimedOut;
        if (written != chunk) break;
        sent += chunk;
    }
    return sent > 0 ? sent : -1;
}

// The time-out passed between records: nothing half sent, but the caller's
// message is cut, so the connection ends as after a stalled record.
int32_t ZTlsConnection::AbandonWrite() {
    // The stream is closed but not deleted: m_stream stays set until Close releases it.
    m_stream->Close();
    return kZNetErrTimedOut;
}

int32_t ZTlsConnection::WriteRecord(const uint8_t* chunk, int32_t length, uint32_t timeoutMs) {
    if (!chunk || length < 1 || length > kMaxRecordContent || !m_stream || m_closed) return -1;
    if (m_tls12InUse) return WriteRecord12(chunk, length, timeoutMs);
    if (m_application.clientSequence == ZTls13::kExhausted) return -1;
    auto* record = static_cast<uint8_t*>(ZMalloc(uint64_t(length) + ZTls13::kRecordOverhead));
    if (!record) return -1;
    int32_t recordLength = 0;
    bool ok = Seal13(m_application.clientKey, m_application.clientIv, m_application.clientSequence,
                     ZTlsType::kApplicationData, chunk, length, record, &recordLength);
    int32_t result = -1;
    if (ok) {
        // The number is spent once a record is sealed, even if the write then fails. Using it
        // again would encrypt two records under the same key and nonce.
        m_application.clientSequence++;
        int32_t written = m_stream->Write(record, recordLength, timeoutMs);
        // A partly written record counts as a failure, since the peer cannot open a piece of one.
        result = written == recordLength       ? length
                 : written == kZNetErrTimedOut ? kZNetErrTimedOut
                                               : -1;
    }
    ZFree(record);
    return result;
}

// Does not advance the sequence: the caller must do so after each success. The out buffer needs
// room for length plus kRecordOverhead bytes.
bool ZTlsConnection::Seal13(const uint8_t* key, const uint8_t iv[12], uint64_t sequence,
                            uint8_t type, const uint8_t* content, int32_t length, uint8_t* out,
                            int32_t* outLength) const {
    if (sequence == ZTls13::kExhausted) return false;
    return ZTls13::SealBySuite(m_suite, key, iv, sequence, type, content, length, out, outLength);
}
