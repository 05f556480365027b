// Application records of a TLS 1.2 connection.
#include "ZAlloc.h"
#include "ZNetError.h"
#include "ZTcpStream.h"
#include "ZTls12.h"
#include "ZTls13.h"
#include "ZTlsConnection.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

// Moves application data through the record layer once the keys, salts and sequence numbers in
// m_tls12 are set. ReadRecord12 buffers a whole record, opens it into m_plaintext and publishes it
// through m_readPosition and m_available. WriteRecord12 seals one chunk into a temporary record
// and sends it in a single write. Each direction has its own sequence, which moves on by one per
// record opened or sealed.
int32_t ZTlsConnection::ReadRecord12(const ZNetDeadline& deadline) {
    int32_t streamResult = 0;
    if (!FillInput(5, deadline, &streamResult)) return streamResult < 0 ? streamResult : -1;
    uint8_t type = m_input.Data()[0];
    int32_t bodyLength = int32_t(ZTlsGet16(m_input.Data() + 3));
    if (bodyLength < 1 || bodyLength > ZTls12::kMaxRecordBody) return -1;
    if (!FillInput(5 + bodyLength, deadline, &streamResult))
        return streamResult < 0 ? streamResult : -1;
    if (m_tls12.serverSequence == ZTls13::kExhausted || !ReservePlaintext(bodyLength)) return -1;
    uint8_t* content = m_plaintext.WritableData();
    int32_t length =
        ZTls12::Open(m_tls12.serverKey, m_tls12.keyLength, m_tls12.serverSalt,
                     m_tls12.serverSequence, type, 0x0303, m_input.Data() + 5, bodyLength, content);
    // The input may be dropped only after Open has read the body from it.
    ConsumeInput(5 + bodyLength);
    if (length < 0) return -1;
    m_tls12.serverSequence++;
    // A warning other than close_notify is skipped. A warning-level close_notify ends the stream
    // with 0, and every other alert closes it with a protocol error.
    if (type == ZTlsType::kAlert) {
        if (length == 2 && content[0] == 1 && content[1] != ZTlsType::kCloseNotify)
            return kNextRecord;
        m_closed = 1;
        return length == 2 && content[0] == 1 ? 0 : kZNetErrTlsProtocol;
    }
    if (type != ZTlsType::kApplicationData) return kNextRecord;
    m_readPosition = 0;
    m_available = length;
    return kNextRecord;
}

int32_t ZTlsConnection::WriteRecord12(const uint8_t* chunk, int32_t length, uint32_t timeoutMs) {
    if (m_tls12.clientSequence == ZTls13::kExhausted) return -1;
    auto* record = static_cast<uint8_t*>(ZMalloc(uint64_t(length) + 5 + ZTls12::kRecordOverhead));
    if (!record) return -1;
    int32_t sealed = ZTls12::Seal(m_tls12.clientKey, m_tls12.keyLength, m_tls12.clientSalt,
                                  m_tls12.clientSequence, ZTlsType::kApplicationData, 0x0303, chunk,
                                  length, record + 5);
    int32_t result = -1;
    if (sealed > 0) {
        // Counted before the write, so a failed or timed-out write can't lead to the same nonce
        // sealing other data.
        m_tls12.clientSequence++;
        record[0] = ZTlsType::kApplicationData;
        record[1] = record[2] = 3;
        ZTlsPut16(record + 3, uint32_t(sealed));
        int32_t written = m_stream->Write(record, 5 + sealed, timeoutMs);
        // Success reports the plaintext length: a 100-byte chunk goes out as 5 + 124 bytes and
        // returns 100. A partial write is a failure.
        result = written == 5 + sealed         ? length
                 : written == kZNetErrTimedOut ? kZNetErrTimedOut
                                               : -1;
    }
    ZFree(record);
    return result;
}
