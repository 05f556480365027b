// The ServerHello: plaintext records until exactly one whole ServerHello is
// there, then the handshake keys.
#include "ZNetError.h"
#include "ZNetResultCode.h"
#include "ZSecureZero.h"
#include "ZTls13.h"
#include "ZTlsConnection.h"
#include "ZTlsKeyLog.h"
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

namespace {

// Joins the handshake bytes of plaintext records and stops at the first whole message, which must
// be a ServerHello with nothing behind it. A HelloRetryRequest goes to AnswerHelloRetry and
// reading starts again; any other ServerHello goes to AcceptServerHello, which derives the
// handshake secrets and stores the suite, hash length and message that the encrypted flight needs.
// ReadPlainRecord also serves that flight and the TLS 1.2 handshake: it leaves the record in
// m_input, and its caller must consume it.
constexpr int32_t kMaxHelloRecords = 512;
constexpr int32_t kMaxHelloBytes = 65536;

// A two-byte warning alert with a non-zero description may be skipped.
bool SkippableAlert(const uint8_t* body, int32_t length) {
    return length == 2 && body[0] == 1 && body[1] != 0;
}

// The compatibility record a server may send after a HelloRetryRequest.
bool ChangeCipherSpec(uint8_t type, const uint8_t* body, int32_t length) {
    return type == ZTlsType::kChangeCipherSpec && length == 1 && body[0] == 1;
}

} // namespace

// FillInput is given totals, not increments: length bytes 0x01 0x2C give 300, so the second call
// asks for 305. Callers take the body pointer after this returns and use it before ConsumeInput.
// The length can be anything a 16-bit field holds, so each caller applies its own limit.
bool ZTlsConnection::ReadPlainRecord(const ZNetDeadline& deadline, uint8_t* type, int32_t* length) {
    int32_t streamResult = 0;
    bool ok = FillInput(5, deadline, &streamResult);
    if (ok) {
        const uint8_t* header = m_input.Data();
        *type = header[0];
        *length = (header[3] << 8) | header[4];
        ok = FillInput(5 + *length, deadline, &streamResult);
    }
    // The handshake's deadline passed: that, not the handshake, is why.
    if (!ok && streamResult == kZNetErrTimedOut) m_resultState = kZNetResultTimedOut;
    return ok;
}

// Calls itself for the ServerHello that follows a retry. That goes one level deep at most, because
// AnswerHelloRetry sets m_retrySuite and refuses a second request once it is set.
bool ZTlsConnection::ReceiveServerHello13(const ZNetDeadline& deadline) {
    ZBytes hello;
    int32_t held = 0;
    bool ok = false, done = false;
    for (int32_t records = 0; !done && records < kMaxHelloRecords; records++) {
        uint8_t type = 0;
        int32_t length = 0;
        if (!ReadPlainRecord(deadline, &type, &length) || length < 1 || length > kMaxRecordContent)
            break;
        const uint8_t* body = m_input.Data() + 5;
        // The compatibility record passes only after a retry and before the first ServerHello
        // byte. Skipped records add nothing to `held` but still count towards the 512.
        bool keep = type == ZTlsType::kHandshake ||
                    (type == ZTlsType::kAlert && SkippableAlert(body, length)) ||
                    (m_retrySuite && held == 0 && ChangeCipherSpec(type, body, length));
        if (!keep || held + length > kMaxHelloBytes) break;
        if (type == ZTlsType::kHandshake) {
            if (hello.Size() < held + length && !hello.Resize(held + length)) break;
            memcpy(hello.WritableData() + held, body, size_t(length));
            held += length;
        }
        ConsumeInput(5 + length);
        // A record may end inside the four-byte message header, so type and length are read only
        // once it is complete.
        if (held < 4) continue;
        const uint8_t* m = hello.Data();
        int32_t bodyLength = int32_t(ZTlsGet24(m + 1));
        // 0xFFFC plus the four header bytes is 65536, exactly kMaxHelloBytes, so a message that
        // could never fit fails at once.
        if (m[0] != ZTlsType::kServerHello || bodyLength < 1 || bodyLength > 0xFFFC) break;
        if (held < 4 + bodyLength) continue;
        done = true;
        // Whatever follows the ServerHello has to come under the handshake keys, so extra
        // plaintext bytes behind it are a failure.
        ok = held == 4 + bodyLength;
    }
    // A HelloRetryRequest is answered once; the ServerHello follows.
    if (ok && ZTlsIsHelloRetryRequest(hello.Data() + 4, held - 4))
        ok = AnswerHelloRetry(hello.Data(), held) && ReceiveServerHello13(deadline);
    else
        ok = ok && AcceptServerHello(hello.Data(), held);
    hello.Clear();
    return ok;
}

bool ZTlsConnection::AcceptServerHello(const uint8_t* message, int32_t length) {
    // The PSK counts as accepted only when the server names identity 0. With any other answer the
    // flag stays 0 and the key schedule below gets a null PSK.
    m_pskAccepted = 0;
    const uint8_t* psk = nullptr;
    int32_t pskLength = 0;
    if (m_pskOffered &&
        ZTlsFindServerHelloExtension(message + 4, length - 4, ZTlsType::kPreSharedKey, &psk,
                                     &pskLength) &&
        pskLength == 2 && psk[0] == 0 && psk[1] == 0)
        m_pskAccepted = 1;
    ZTls13ServerHelloResult result;
    // m_retryPrivate is passed only if the retry named a group; one that brought just a cookie
    // leaves the first key shares in use.
    if (!ZTls13::ProcessServerHello(
            m_clientHello.Data(), m_clientHello.Size(), message, length, m_x25519Private,
            m_p256Private, m_pskAccepted ? m_offeredPsk : nullptr, m_pskAccepted ? m_pskLength : 0,
            m_hybridShareGenerated ? m_mlkemDecapsulationKey : nullptr, &result, m_handshakeSecret,
            &m_handshake, m_retryGroup ? m_retryPrivate : nullptr))
        return false;
    // After a HelloRetryRequest the suite and the group asked for are final.
    if (m_retrySuite &&
        (result.suite != m_retrySuite || (m_retryGroup && result.group != m_retryGroup)))
        return false;
    if (ZTlsKeyLog::IsEnabled()) {
        ZTlsKeyLog::Write("CLIENT_HANDSHAKE_TRAFFIC_SECRET", m_clientRandom,
                          m_handshake.clientSecret, result.hashLength);
        ZTlsKeyLog::Write("SERVER_HANDSHAKE_TRAFFIC_SECRET", m_clientRandom,
                          m_handshake.serverSecret, result.hashLength);
    }
    if (m_hybridShareGenerated)
        m_hybridShareNegotiated = result.group == ZTlsType::kX25519MlKem768 ? 1 : 0;
    // AcceptServerFlight has a 48-byte hash buffer and picks its Finished check by this length. A
    // PSK belongs to one hash, so a 48-byte PSK with a 32-byte suite fails.
    if ((result.hashLength != 32 && result.hashLength != 48) ||
        (m_pskAccepted && result.hashLength != m_pskLength))
        return false;
    m_suite = result.suite;
    m_hashLength = result.hashLength;
    m_serverHello = ZBytes::FromData(message, uint32_t(length));
    return m_serverHello.Size() == length;
}
