// Our TLS 1.2 flight (Certificate, ClientKeyExchange, CertificateVerify,
// ChangeCipherSpec, Finished) and the server's ChangeCipherSpec and
// Finished.
#include "ZConstTime.h"
#include "ZSecureZero.h"
#include "ZTls12.h"
#include "ZTls12Handshake.h"
#include "ZTlsClientChain.h"
#include "ZTlsConnection.h"
#include "ZTlsTranscript.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

namespace {

// Builds the client's answer to the server's first flight and then waits for the server's closing
// records. Each handshake message is appended to h->messages, because CertificateVerify signs
// those bytes and both Finished values hash them; a change in the order of appending breaks the
// handshake. SendClientFlight12 queues its records and flushes them together at the end.
// ReceiveFinished12 must run after it, since the server's Finished also covers ours. On success it
// leaves the sequence numbers in m_tls12 ready for the next records.
constexpr int32_t kMaxReplyRecord = 2048;
// Room for 64 bytes of plaintext and the 24 of record overhead; it also sizes the buffer that Open
// writes to.
constexpr int32_t kMaxEncryptedAlert = 88;
// A Finished of 16 bytes (header 4, verify data 12) plus 24 of nonce and tag.
constexpr int32_t kFinishedRecord = 40;
constexpr int32_t kMaxReplyAlerts = 4;

// Hashes all messages from the start on each call, so it can be taken at any point of the
// handshake. `out` holds 48 bytes, of which a SHA-256 suite uses 32.
bool TranscriptHash(const ZTls12Handshake* h, uint8_t out[48]) {
    ZTlsTranscript transcript;
    ZTlsTranscript::Init(&transcript, h->sha384 ? 48 : 32);
    ZTlsTranscript::Update(&transcript, h->messages.Data(), h->messageBytes);
    return ZTlsTranscript::Digest(&transcript, out);
}

// The client Certificate: the chain when a scheme was chosen, else empty.
ZBytes CertificateMessage(const ZBytes& configured, bool send) {
    // Split's result needs no check here: clientScheme is non-zero only after
    // TakeCertificateRequest12 has split the same chain with success.
    ZTlsClientChain chain;
    if (send) ZTlsClientChain::Split(configured, &chain);
    // Each certificate has a three-byte length in front. Two of 1000 and 800 bytes give a list of
    // 1806, a message of 1813 and a header length of 1809; with no chain the message is 7 bytes.
    int32_t list = chain.bytes + 3 * chain.count;
    ZBytes message = ZBytes::WithSize(7 + list, false);
    if (message.IsNull()) return message;
    uint8_t* p = message.WritableData();
    p[0] = ZTlsType::kCertificate;
    ZTlsPut24(p + 1, uint32_t(3 + list));
    ZTlsPut24(p + 4, uint32_t(list));
    p += 7;
    for (int32_t i = 0; i < chain.count; i++) {
        ZTlsPut24(p, uint32_t(chain.lengths[i]));
        memcpy(p + 3, chain.certs[i], size_t(chain.lengths[i]));
        p += 3 + chain.lengths[i];
    }
    return message;
}

} // namespace

// Hashed, then queued in plain records of at most 16384 bytes.
bool ZTlsConnection::SendHandshake12(ZTls12Handshake* h, const uint8_t* message, int32_t length) {
    if (!ZTls12Handshake::Append(&h->messages, &h->messageBytes, message, length)) return false;
    // The transcript got the message whole, without record boundaries; only the wire form is cut,
    // so 20000 bytes go out as 16384 and 3616.
    for (int32_t at = 0; at < length; at += ZTls12::kMaxPlaintext) {
        int32_t piece = length - at < ZTls12::kMaxPlaintext ? length - at : ZTls12::kMaxPlaintext;
        if (!QueuePlainRecord12(h, ZTlsType::kHandshake, message + at, piece)) return false;
    }
    return true;
}

bool ZTlsConnection::SendClientFlight12(ZTls12Handshake* h) {
    // A request must be answered even when no scheme fits, and then the certificate list is empty.
    if (h->requestSeen) {
        ZBytes certificate = CertificateMessage(m_clientChain, h->clientScheme != 0);
        if (certificate.IsNull() || !SendHandshake12(h, certificate.Data(), certificate.Size()))
            return false;
    }
    if (!SendHandshake12(h, h->clientKeyExchange, h->clientKeyExchangeLength)) return false;
    // With an empty certificate list there is no key to prove, so CertificateVerify is left out.
    if (h->requestSeen && h->clientScheme != 0) {
        // Signed: every handshake message so far.
        uint8_t verify[8 + 512];
        int32_t signatureLength = 0;
        // A low byte of 1 marks RSA PKCS#1 v1.5, as in 0x0401; 0x0403 (ECDSA) and 0x0804 (PSS)
        // take the other path.
        bool pkcs1 = (h->clientScheme & 0xFF) == 1;
        bool ok =
            pkcs1 ? ZTlsPrivateKey::SignPkcs1(&m_clientKey, h->clientScheme, h->messages.Data(),
                                              h->messageBytes, verify + 8, 512, &signatureLength)
                  : ZTlsPrivateKey::Sign(&m_clientKey, h->clientScheme, h->messages.Data(),
                                         h->messageBytes, verify + 8, 512, &signatureLength);
        verify[0] = ZTlsType::kCertificateVerify;
        // Counts the scheme and the signature length as well: a 256-byte signature gives 260 here
        // and 264 bytes to send.
        ZTlsPut24(verify + 1, uint32_t(signatureLength + 4));
        ZTlsPut16(verify + 4, h->clientScheme);
        ZTlsPut16(verify + 6, uint32_t(signatureLength));
        ok = ok && SendHandshake12(h, verify, 8 + signatureLength);
        ZSecureZero(verify, sizeof verify);
        if (!ok) return false;
    }
    // Not a handshake message, so it bypasses SendHandshake12 and stays out of the transcript.
    static const uint8_t kChangeCipherSpec[1] = {1};
    if (!QueuePlainRecord12(h, ZTlsType::kChangeCipherSpec, kChangeCipherSpec, 1)) return false;

    uint8_t hash[48], verifyData[12], finished[16], sealed[16 + ZTls12::kRecordOverhead];
    bool ok = TranscriptHash(h, hash) &&
              ZTls12::FinishedVerifyData(h->sha384, h->master, true, hash, verifyData);
    ZTls12::WriteFinished(verifyData, finished);
    // The first record under the new keys, hence sequence 0; ReceiveFinished12 later sets the
    // client's next one to 1.
    int32_t length = ok ? ZTls12::Seal(m_tls12.clientKey, m_tls12.keyLength, m_tls12.clientSalt, 0,
                                       ZTlsType::kHandshake, 0x0303, finished, 16, sealed)
                        : -1;
    // The Finished joins the transcript in the clear and only after its own hash was taken,
    // because the server's verify data covers it.
    ok = length > 0 && QueuePlainRecord12(h, ZTlsType::kHandshake, sealed, length) &&
         ZTls12Handshake::Append(&h->messages, &h->messageBytes, finished, 16) && FlushRecords12(h);
    ZSecureZero(verifyData, sizeof verifyData);
    ZSecureZero(finished, sizeof finished);
    return ok;
}

bool ZTlsConnection::ReceiveFinished12(ZTls12Handshake* h, const ZNetDeadline& deadline) {
    bool encrypted = false;
    uint64_t opened = 0;
    int32_t alerts = 0;
    for (;;) {
        uint8_t type = 0;
        int32_t length = 0;
        if (!ReadPlainRecord(deadline, &type, &length) || length > kMaxReplyRecord) return false;
        const uint8_t* body = m_input.Data() + 5;
        uint8_t plain[kMaxEncryptedAlert];
        int32_t plainLength = -1;
        // Before the ChangeCipherSpec only warning alerts may come. They share one count with the
        // encrypted alerts, at most four in all.
        if (!encrypted) {
            if (type == ZTlsType::kChangeCipherSpec && length == 1 && body[0] == 1) {
                encrypted = true;
            } else if (type != ZTlsType::kAlert || length != 2 || body[0] != 1 || body[1] == 0 ||
                       ++alerts > kMaxReplyAlerts) {
                return false;
            }
            ConsumeInput(5 + length);
            continue;
        }
        // The sizes are checked before Open so that the plaintext fits `plain`. The Finished has
        // to fill one record by itself.
        bool isAlert = type == ZTlsType::kAlert && length <= kMaxEncryptedAlert;
        bool isFinished = type == ZTlsType::kHandshake && length == kFinishedRecord;
        if (!isAlert && !isFinished) return false;
        plainLength = ZTls12::Open(m_tls12.serverKey, m_tls12.keyLength, m_tls12.serverSalt, opened,
                                   type, 0x0303, body, length, plain);
        ConsumeInput(5 + length);
        if (plainLength < 0) return false;
        opened++;
        if (isAlert) {
            bool warning = plainLength == 2 && plain[0] == 1 && plain[1] != 0;
            if (!warning || ++alerts > kMaxReplyAlerts) return false;
            continue;
        }
        uint8_t hash[48], expected[12];
        bool ok = plain[0] == ZTlsType::kFinished && ZTlsGet24(plain + 1) == 12 &&
                  TranscriptHash(h, hash) &&
                  ZTls12::FinishedVerifyData(h->sha384, h->master, false, hash, expected) &&
                  ZConstTimeEqual(expected, plain + 4, 12);
        ZSecureZero(plain, sizeof plain);
        ZSecureZero(expected, sizeof expected);
        if (!ok) return false;
        // Our Finished used sequence 0. `opened` includes encrypted alerts, so one warning before
        // the Finished makes the server's next sequence 2.
        m_tls12.clientSequence = 1;
        m_tls12.serverSequence = opened;
        return true;
    }
}
