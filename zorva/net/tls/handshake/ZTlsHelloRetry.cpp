// The answer to a HelloRetryRequest: a second ClientHello with a share of
// the group the server asked for, which must be one listed without a share.
// The transcript then starts with message_hash (the first ClientHello's
// hash) and the HelloRetryRequest, which the stored ClientHello holds in
// front of the second one.
#include "ZNistCurve.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTls13.h"
#include "ZTlsClientHello13.h"
#include "ZTlsConnection.h"
#include "ZTlsRead.h"
#include "ZTlsTranscript.h"
#include "ZTlsTypes.h"
#include "ZTlsWrite.h"

#include <cstring>
#include <utility>

namespace {

constexpr int32_t kMaxRetryShare = 133;

bool IsRetryGroup(uint16_t group) {
    for (int32_t i = 0; i < kZTlsRetryGroupCount; i++)
        if (kZTlsRetryGroups[i] == group) return true;
    return false;
}

} // namespace

bool ZTlsConnection::MakeRetryShare(uint16_t group, uint8_t* share, int32_t* shareLength) {
    int32_t width = group == ZTlsType::kSecp384r1 ? 48 : group == ZTlsType::kSecp521r1 ? 66 : 0;
    if (width == 0) return false;
    share[0] = 4; // uncompressed
    for (int32_t draw = 0; draw < 8; draw++) {
        if (!DrawRandom(m_retryPrivate, width)) return false;
        if (width == 66) m_retryPrivate[0] &= 0x01; // 521 bits
        // The key itself rejects a scalar out of range.
        bool ok = width == 48 ? ZP384::PublicKey(m_retryPrivate, share + 1)
                              : ZP521::PublicKey(m_retryPrivate, share + 1);
        if (ok) {
            *shareLength = 1 + 2 * width;
            return true;
        }
    }
    return false;
}

bool ZTlsConnection::OffersSuite(uint16_t suite) const {
    for (int32_t i = 0; i < m_suiteCount; i++)
        if (m_suites[i] == suite) return true;
    return false;
}

bool ZTlsConnection::AnswerHelloRetry(const uint8_t* message, int32_t length) {
    uint16_t suite = 0, group = 0;
    const uint8_t* cookie = nullptr;
    int32_t cookieLength = 0;
    if (m_retrySuite != 0 || !ZTlsParseHelloRetryRequest(message + 4, length - 4, &suite, &group,
                                                         &cookie, &cookieLength))
        return false;
    int32_t hashLength = ZTls13::SuiteHashLength(suite);
    uint8_t share[kMaxRetryShare];
    int32_t shareLength = 0;
    if (hashLength == 0 || !OffersSuite(suite) || (group != 0 && !IsRetryGroup(group)) ||
        (group != 0 && !MakeRetryShare(group, share, &shareLength)))
        return false;
    // message_hash and the HelloRetryRequest, then the second ClientHello.
    int32_t prefixLength = 4 + hashLength + length;
    int32_t room = m_clientHello.Size() + shareLength + cookieLength + 16;
    ZBytes hellos = ZBytes::WithSize(prefixLength + room, false);
    if (hellos.IsNull()) return false;
    uint8_t* prefix = hellos.WritableData();
    prefix[0] = ZTlsType::kMessageHash;
    prefix[1] = prefix[2] = 0;
    prefix[3] = uint8_t(hashLength);
    ZTlsTranscript transcript;
    ZTlsTranscript::Init(&transcript, hashLength);
    ZTlsTranscript::Update(&transcript, m_clientHello.Data(), m_clientHello.Size());
    if (!ZTlsTranscript::Digest(&transcript, prefix + 4)) return false;
    memcpy(prefix + 4 + hashLength, message, size_t(length));
    // A ticket for another hash cannot be accepted with this suite.
    bool keepPsk = m_pskOffered && m_pskLength == hashLength;
    int32_t binderListAt = -1;
    uint8_t* second = prefix + prefixLength;
    int32_t secondLength = ZTlsWriteRetryClientHello(
        m_clientHello.Data(), m_clientHello.Size(), group, share, shareLength, cookie, cookieLength,
        keepPsk, second, room, &binderListAt);
    if (secondLength < 0 ||
        (keepPsk && (binderListAt < 0 || !ZTlsFillBinder(prefix, prefixLength, second, binderListAt,
                                                         m_offeredPsk, m_pskLength))))
        return false;
    if (!keepPsk) {
        m_pskOffered = 0;
        ZSecureZero(m_offeredPsk, sizeof m_offeredPsk);
    }
    if (!hellos.Resize(prefixLength + secondLength) ||
        !SendHandshakeMessage(hellos.Data() + prefixLength, secondLength))
        return false;
    m_clientHello = std::move(hellos);
    m_retrySuite = suite;
    m_retryGroup = group;
    return true;
}

// In plaintext records of at most 16384 bytes, written at once: a cookie
// may make the second ClientHello larger than one record.
bool ZTlsConnection::SendHandshakeMessage(const uint8_t* message, int32_t length) {
    if (!m_stream) return false;
    int32_t records = (length + kMaxRecordContent - 1) / kMaxRecordContent;
    ZBytes out = ZBytes::WithSize(length + 5 * records, false);
    if (out.IsNull()) return false;
    uint8_t* at = out.WritableData();
    for (int32_t done = 0; done < length;) {
        int32_t chunk = length - done < kMaxRecordContent ? length - done : kMaxRecordContent;
        const uint8_t header[5] = {ZTlsType::kHandshake, 3, 3, uint8_t(chunk >> 8), uint8_t(chunk)};
        memcpy(at, header, 5);
        memcpy(at + 5, message + done, size_t(chunk));
        at += 5 + chunk;
        done += chunk;
    }
    return m_stream->Write(out.Data(), out.Size()) == out.Size();
}
