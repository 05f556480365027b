// The encrypted server flight: records under the server handshake keys
// until a whole Finished is there, then the message order, ALPN and the
// server Finished.
#include "ZSecureZero.h"
#include "ZTls13.h"
#include "ZTls13Record.h"
#include "ZTlsConnection.h"
#include "ZTlsFlight13.h"
#include "ZTlsRead.h"
#include "ZTlsTranscript.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

namespace {

// Collects decrypted handshake bytes in one local buffer until they contain a complete Finished,
// then checks the buffer as a whole. ReceiveServerFlight13 drives this: TakeFlightRecord opens and
// appends records, FinishedEnd tells when to stop, and AcceptServerFlight splits the bytes, checks
// ALPN and the Finished, and fills the members. It relies on m_suite, m_hashLength, m_serverHello
// and the m_handshake keys, so AcceptServerHello must have succeeded first. The received messages
// reach the members only after the server Finished has matched.
constexpr int32_t kMaxFlightRecords = 4096;
constexpr int32_t kFirstAssembly = 16640;

// End of the first complete Finished message, or 0 while there is none.
int32_t FinishedEnd(const uint8_t* data, int32_t length) {
    // Walks from header to header: a type byte, a 24-bit length, then the body. For messages of
    // 10, 900 and 36 bytes, the last a Finished, `at` goes 0, 10, 910 and the result is 946. A
    // message still cut off gives 0, and the walk restarts from the front after the next record.
    int32_t at = 0;
    while (length - at >= 4) {
        int32_t end = at + 4 + int32_t(ZTlsGet24(data + at + 1));
        if (end > length) return 0;
        if (data[at] == ZTlsType::kFinished) return end;
        at = end;
    }
    return 0;
}

// Doubles from 16640 so that small records do not each cause a resize: a need of 40000 goes 16640,
// 33280, 66560. The caller checks `needed` against kMaxPostHandshake first, which bounds the
// doubling.
bool Grow(ZBytes* buffer, int32_t needed) {
    int32_t size = buffer->Size() == 0 ? kFirstAssembly : buffer->Size();
    while (size < needed)
        size *= 2;
    return buffer->Size() >= needed || buffer->Resize(size);
}

} // namespace

// One record of the flight: 1 to go on, 0 when a whole Finished is held,
// -1 on failure. Opened handshake bytes are appended to `flight`.
int32_t ZTlsConnection::TakeFlightRecord(const ZNetDeadline& deadline, ZBytes* flight,
                                         int32_t* held) {
    uint8_t type = 0;
    int32_t length = 0;
    if (!ReadPlainRecord(deadline, &type, &length) || length < 1) return -1;
    const uint8_t* body = m_input.Data() + 5;
    // These records are not encrypted, so they leave serverSequence alone; counting one would make
    // the next encrypted record fail to open.
    if (type == ZTlsType::kChangeCipherSpec || type == ZTlsType::kAlert) {
        bool skip = length <= kMaxRecordContent && (type == ZTlsType::kChangeCipherSpec ||
                                                    (length == 2 && body[0] == 1 && body[1] != 0));
        ConsumeInput(5 + length);
        return skip ? 1 : -1;
    }
    // The sequence number goes into the nonce, so an exhausted counter fails here, before a value
    // could repeat.
    if (type != ZTlsType::kApplicationData || length > ZTls13::kMaxCiphertext ||
        m_handshake.serverSequence == ZTls13::kExhausted || !ReservePlaintext(length))
        return -1;
    uint8_t inner = 0;
    int32_t contentLength = 0;
    uint8_t* content = m_plaintext.WritableData();
    bool opened = ZTls13::OpenBySuite(m_suite, m_handshake.serverKey, m_handshake.serverIv,
                                      m_handshake.serverSequence, m_input.Data(), 5 + length,
                                      content, &contentLength, &inner);
    // Consumed only now because OpenBySuite reads the header and the ciphertext straight from
    // m_input.
    ConsumeInput(5 + length);
    if (!opened) return -1;
    m_handshake.serverSequence++;
    // Failure is the default: it stands for an inner type other than alert or handshake, and for a
    // flight that would grow beyond kMaxPostHandshake.
    int32_t result = -1;
    if (inner == ZTlsType::kAlert)
        result = contentLength == 2 && content[1] == ZTlsType::kUserCanceled ? 1 : -1;
    else if (inner == ZTlsType::kHandshake && *held + contentLength <= kMaxPostHandshake &&
             Grow(flight, *held + contentLength)) {
        memcpy(flight->WritableData() + *held, content, size_t(contentLength));
        *held += contentLength;
        result = FinishedEnd(flight->Data(), *held) > 0 ? 0 : 1;
    }
    ZSecureZero(content, size_t(contentLength));
    return result;
}

bool ZTlsConnection::ReceiveServerFlight13(const ZNetDeadline& deadline) {
    m_certificateRequest.Clear();
    ZBytes flight;
    int32_t held = 0;
    // A flight not finished after 4096 records leaves `step` at 1, which the check below treats as
    // a failure just like -1.
    int32_t step = 1;
    for (int32_t records = 0; step == 1 && records < kMaxFlightRecords; records++)
        step = TakeFlightRecord(deadline, &flight, &held);
    // Nothing may follow the Finished under the handshake keys.
    bool ok = step == 0 && FinishedEnd(flight.Data(), held) == held &&
              AcceptServerFlight(flight.Data(), held);
    flight.SecureRelease();
    return ok;
}

bool ZTlsConnection::AcceptServerFlight(const uint8_t* data, int32_t length) {
    ZTlsFlight13 flight;
    if (!ZTlsSplitFlight13(data, length, m_hashLength, &flight) || !CheckAlpn(flight.ee))
        return false;
    ZTlsTranscript transcript;
    ZTlsTranscript::Init(&transcript, m_hashLength);
    // After a HelloRetryRequest m_clientHello already starts with message_hash and that request,
    // so the same two updates serve both cases. The Finished stays out of the loop below because
    // its verify data covers only what comes before it.
    ZTlsTranscript::Update(&transcript, m_clientHello.Data(), m_clientHello.Size());
    ZTlsTranscript::Update(&transcript, m_serverHello.Data(), m_serverHello.Size());
    for (const ZTlsFlightMessage* m : {&flight.ee, &flight.cr, &flight.certificate, &flight.cv})
        ZTlsTranscript::Update(&transcript, m->data, m->length);
    uint8_t hash[48];
    const uint8_t* verifyData = flight.finished.data + 4;
    bool ok =
        ZTlsTranscript::Digest(&transcript, hash) &&
        (m_hashLength == 48 ? ZTls13::CheckFinished384(m_handshake.serverSecret, hash, verifyData,
                                                       flight.finished.length - 4)
                            : ZTls13::CheckFinished256(m_handshake.serverSecret, hash, verifyData,
                                                       flight.finished.length - 4));
    if (!ok) return false;
    // The caller releases the flight buffer as soon as this returns, so the messages are taken
    // into members here. The size comparison at the end turns a failed FromData into a failed
    // handshake.
    m_encryptedExtensions = ZBytes::FromData(flight.ee.data, uint32_t(flight.ee.length));
    m_certificateRequest = ZBytes::FromData(flight.cr.data, uint32_t(flight.cr.length));
    m_certificate = ZBytes::FromData(flight.certificate.data, uint32_t(flight.certificate.length));
    m_certificateVerify = ZBytes::FromData(flight.cv.data, uint32_t(flight.cv.length));
    m_serverFinished = ZBytes::FromData(flight.finished.data, uint32_t(flight.finished.length));
    return m_encryptedExtensions.Size() == flight.ee.length &&
           m_certificateRequest.Size() == flight.cr.length &&
           m_certificate.Size() == flight.certificate.length &&
           m_certificateVerify.Size() == flight.cv.length &&
           m_serverFinished.Size() == flight.finished.length;
}

// The server's ALPN choice must be one offered name; none leaves it empty.
bool ZTlsConnection::CheckAlpn(const ZTlsFlightMessage& ee) {
    m_negotiatedAlpn.Clear();
    // Four header bytes and the two-byte length of the extension list come before the first
    // extension, so a shorter message holds none.
    if (m_alpnCount == 0 || ee.length < 6) return true;
    const uint8_t* block = ee.data + 6;
    int32_t blockLength = ee.length - 6;
    const uint8_t* alpn = nullptr;
    int32_t alpnLength = 0;
    if (!ZTlsFindExtension(block, blockLength, ZTlsType::kAlpn, &alpn, &alpnLength)) return true;
    const uint8_t* name = nullptr;
    int32_t nameLength = 0, count = 0;
    if (!ZTlsParseAlpnExtension(alpn, alpnLength, &name, &nameLength, &count) || count != 1)
        return false;
    // Length and bytes must both match, so "h2" does not match an offered "h2c".
    for (int32_t i = 0; i < m_alpnCount; i++)
        if (m_alpn[i].Length() == nameLength &&
            memcmp(m_alpn[i].CStr(), name, size_t(nameLength)) == 0) {
            m_negotiatedAlpn = m_alpn[i];
            return true;
        }
    return false;
}
