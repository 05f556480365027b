// Reading application data from TLS 1.3 records (TLS 1.2: ReadRecord12).
#include "ZTlsConnection.h"

#include "ZNetError.h"
#include "ZTls13Record.h"
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

// Hands out decrypted application data, one record at a time. Read serves what is left in
// m_plaintext and opens another record when m_available is 0, looping as long as the record reader
// answers kNextRecord. ReadRecord13 gathers a record in m_input, decrypts it into m_plaintext and
// goes by its inner type: data becomes available, an alert may end the connection, and a handshake
// message may store a ticket or change the keys. On this path a result of 0 means the peer sent
// close_notify.
int32_t ZTlsConnection::Read(void* buffer, int32_t length, uint32_t timeoutMs) {
    if (!buffer || length <= 0 || !m_connected || !m_stream || m_closed) return -1;
    // The time-out holds for the whole call, however the records trickle in.
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    for (;;) {
        if (m_available > 0) return Deliver(buffer, length);
        int32_t result = m_tls12InUse ? ReadRecord12(deadline) : ReadRecord13(deadline);
        if (result != kNextRecord) return result;
    }
}

// Gives what is there without waiting to fill the buffer. With 100 bytes available and 30 asked
// for, it copies 30 and leaves m_readPosition at 30 and m_available at 70.
int32_t ZTlsConnection::Deliver(void* buffer, int32_t length) {
    int32_t count = length < m_available ? length : m_available;
    memcpy(buffer, m_plaintext.Data() + m_readPosition, size_t(count));
    m_readPosition += count;
    m_available -= count;
    if (m_available == 0) m_readPosition = 0;
    return count;
}

// Opens the next record: kNextRecord to go on (data may now be available),
// or the result for the reader.
int32_t ZTlsConnection::ReadRecord13(const ZNetDeadline& deadline) {
    int32_t streamResult = 0;
    // A stream that ends without an alert gives 0 here and is turned into -1, so the caller can
    // tell a cut connection from a proper close_notify.
    if (!FillInput(5, deadline, &streamResult)) return streamResult < 0 ? streamResult : -1;
    int32_t bodyLength = int32_t(ZTlsGet16(m_input.Data() + 3));
    if (bodyLength < 1 || bodyLength > ZTls13::kMaxCiphertext) return -1;
    // FillInput counts from the start of the buffer, so the header is included: a body of 258
    // bytes needs 263. After a time-out the partial record stays in m_input and the next Read
    // carries on with it.
    if (!FillInput(5 + bodyLength, deadline, &streamResult))
        return streamResult < 0 ? streamResult : -1;
    if (!ReservePlaintext(bodyLength)) return -1;
    if (m_application.serverSequence == ZTls13::kExhausted) return -1;
    uint8_t type = 0;
    int32_t contentLength = 0;
    uint8_t* content = m_plaintext.WritableData();
    if (!ZTls13::OpenBySuite(m_suite, m_application.serverKey, m_application.serverIv,
                             m_application.serverSequence, m_input.Data(), 5 + bodyLength, content,
                             &contentLength, &type))
        return -1;
    // Must come before the message is handled: a KeyUpdate sets this counter to 0 for the new key,
    // and a later increment would make the first record under that key fail to open.
    m_application.serverSequence++;
    ConsumeInput(5 + bodyLength);
    switch (type) {
    case ZTlsType::kAlert:
        return TakeAlert(content, contentLength);
    case ZTlsType::kHandshake:
        return TakePostHandshake(content, contentLength);
    case ZTlsType::kApplicationData:
        // Data may not interleave with a handshake message in pieces.
        if (m_postHandshake.Size() > 0) return kZNetErrTlsProtocol;
        // An empty record leaves m_available at 0, so Read simply goes on to the next one.
        m_readPosition = 0;
        m_available = contentLength;
        return kNextRecord;
    default:
        return kZNetErrTlsProtocol;
    }
}

// A user_canceled alert is skipped. Any other alert, or one of the wrong length, sets m_closed,
// which makes later reads and writes return -1 and keeps Close from sending an alert of its own.
int32_t ZTlsConnection::TakeAlert(const uint8_t* content, int32_t length) {
    if (length == 2 && content[1] == ZTlsType::kUserCanceled) return kNextRecord;
    m_closed = 1;
    return length == 2 && content[1] == ZTlsType::kCloseNotify ? 0 : kZNetErrTlsProtocol;
}

// Handshake messages after the handshake: NewSessionTicket and KeyUpdate,
// possibly spread over several records.
int32_t ZTlsConnection::TakePostHandshake(const uint8_t* content, int32_t length) {
    int32_t held = m_postHandshake.Size();
    // Added in 64 bits so the sum cannot overflow before it is compared. The limit bounds what a
    // peer can make us hold for an unfinished message.
    if (int64_t(held) + length > kMaxPostHandshake) return kZNetErrTlsProtocol;
    ZBytes pending = ZBytes::WithSize(held + length, false);
    if (held + length > 0 && pending.IsNull()) return -1;
    if (held > 0) memcpy(pending.WritableData(), m_postHandshake.Data(), size_t(held));
    if (length > 0) memcpy(pending.WritableData() + held, content, size_t(length));
    m_postHandshake.SecureRelease();

    const uint8_t* at = pending.Data();
    int32_t left = pending.Size();
    int32_t result = kNextRecord;
    while (left >= 4 && result == kNextRecord) {
        uint8_t type = at[0];
        int32_t bodyLength = int32_t(ZTlsGet24(at + 1));
        if (bodyLength > 0xFFFFC) {
            result = kZNetErrTlsProtocol;
            break;
        }
        // The message is incomplete: with 60 bytes left of a 104-byte message, the 60 are kept in
        // m_postHandshake until the next handshake record.
        if (4 + bodyLength > left) break;
        if (type == ZTlsType::kNewSessionTicket)
            HandleNewSessionTicket(at, 4 + bodyLength);
        else if (type != ZTlsType::kKeyUpdate || !HandleKeyUpdate(at + 4, bodyLength))
            result = kZNetErrTlsProtocol;
        at += 4 + bodyLength;
        left -= 4 + bodyLength;
    }
    if (result == kNextRecord && left > 0)
        m_postHandshake = pending.Slice(int32_t(at - pending.Data()), pending.Size());
    pending.SecureRelease();
    return result;
}

// The old contents are wiped, not copied, so this may run only when no undelivered data is left.
// Allocating first keeps the old buffer if memory runs out.
bool ZTlsConnection::ReservePlaintext(int32_t length) {
    if (m_plaintext.Size() >= length) return true;
    ZBytes grown = ZBytes::WithSize(ZTls13::kMaxCiphertext, false);
    if (grown.IsNull()) return false;
    m_plaintext.SecureRelease();
    m_plaintext = static_cast<ZBytes&&>(grown);
    return true;
}
