// Is the server the one asked for: pins, the CertificateVerify under the
// leaf's own key, then (unless insecure) host, validity and a chain to one
// kind of trust anchor.
#include "ZOcsp.h"
#include "ZSystemChain.h"
#include "ZTlsCertificateVerify.h"
#include "ZTlsConnection.h"
#include "ZTlsNow.h"
#include "ZTlsRead.h"
#include "ZTlsServerChain.h"
#include "ZTlsTranscript.h"
#include "ZX509.h"

#include <cstring>

namespace {

constexpr int32_t kMaxEd25519Chain = 8;
constexpr int32_t kStatePinMismatch = 90;
constexpr int32_t kStateStatusRequired = 91;
constexpr int32_t kOcspUnverifiable = 3;

} // namespace

bool ZTlsConnection::VerifyServerSignature(const uint8_t* leaf, int32_t leafLength) {
    const uint8_t* body = m_certificateVerify.Data() + 4;
    int32_t bodyLength = m_certificateVerify.Size() - 4;
    if (bodyLength < 4 || 4 + ((body[2] << 8) | body[3]) > bodyLength) return false;
    ZTlsTranscript transcript;
    ZTlsTranscript::Init(&transcript, m_hashLength);
    for (const ZBytes* m : {&m_clientHello, &m_serverHello, &m_encryptedExtensions,
                            &m_certificateRequest, &m_certificate})
        ZTlsTranscript::Update(&transcript, m->Data(), m->Size());
    uint8_t hash[48];
    ZCertKey key = {};
    return ZTlsTranscript::Digest(&transcript, hash) &&
           ZX509::ReadPublicKey(leaf, leafLength, &key) &&
           ZTls13::VerifyCv(uint16_t((body[0] << 8) | body[1]), &key, hash, body + 4,
                            (body[2] << 8) | body[3], m_hashLength);
}

bool ZTlsConnection::VerifyTrust(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                                 bool overlong, const char* serverName, const char* now,
                                 int32_t* leafIssuer) {
    // The ordered Ed25519 check accepts a path in list order: the leaf's
    // issuer is the second certificate, unless the root signed the leaf.
    *leafIssuer = -1;
    int32_t hostLength = serverName ? int32_t(strlen(serverName)) : 0;
    if (hostLength == 0 || !ZX509::MatchesHost(certs[0], lengths[0], serverName, hostLength) ||
        !ZX509::IsValidAt(certs[0], lengths[0], now))
        return false;
    if (m_rootKeyCount > 0) {
        if (overlong || count > kMaxEd25519Chain) return false;
        bool any = false;
        for (int32_t i = 0; i < m_rootKeyCount && !any; i++)
            any = ZX509::VerifyChainEd25519Root(
                certs, lengths, count, m_ed25519Roots.Data() + 32 * i, serverName, hostLength, now);
        if (!any) return false;
        if (count > 1) *leafIssuer = 1;
    }
    // The own anchors get the same path building and policy as the system
    // store: any order, extra certificates ignored, the key-size floor.
    if (m_trustStore.count > 0 &&
        (overlong || !ZVerifyChainWithStore(&m_trustStore, certs, lengths, count, serverName,
                                            hostLength, now, leafIssuer)))
        return false;
    bool otherAnchors = m_rootKeyCount > 0 || m_trustStore.count > 0 || !m_pinnedKeys.IsEmpty();
    if (otherAnchors) return true;
    // Only the system store is left; without it nothing is trusted.
    return m_useSystemTrustStore && !overlong &&
           ZVerifyChainWithSystemStore(certs, lengths, count, serverName, leafIssuer) == 1;
}

// The stapled OCSP response of the leaf, checked against the leaf's issuer
// on the trusted path (null when there is none): -1 without a staple, else
// its status, or 3 when it cannot be verified.
int32_t ZTlsConnection::StapledStatus(const uint8_t* leaf, int32_t leafLength,
                                      const uint8_t* issuer, int32_t issuerLength,
                                      const char* now) const {
    const uint8_t *response, *sentSecond;
    int32_t responseLength, sentSecondLength;
    if (!ZTlsFindStapledOcsp(m_certificate.Data() + 4, m_certificate.Size() - 4, &response,
                             &responseLength, &sentSecond, &sentSecondLength) ||
        !response)
        return -1;
    int32_t status = -1;
    if (!issuer || !ZOcsp::VerifyResponse(response, responseLength, leaf, leafLength, issuer,
                                          issuerLength, now, &status))
        return kOcspUnverifiable;
    return status;
}

bool ZTlsConnection::VerifyServer13(const char* serverName) {
    m_ocspResult = -1;
    if (m_pskAccepted) return m_pinnedKeys.IsEmpty() && !verifyStatus;
    // Even an insecure connection needs the server's proof of its key.
    if (m_certificate.Size() == 0 || m_certificateVerify.Size() == 0) {
        if (!m_pinnedKeys.IsEmpty()) m_resultState = kStatePinMismatch;
        return false;
    }
    ZTlsServerChain chain;
    if (!chain.Read13(m_certificate.Data() + 4, m_certificate.Size() - 4)) return false;
    const uint8_t* const* certs = chain.Certs();
    const int32_t* lengths = chain.Lengths();
    if (!CheckPinnedKeys(certs[0], lengths[0])) {
        m_resultState = kStatePinMismatch;
        return false;
    }
    if (!VerifyServerSignature(certs[0], lengths[0])) return false;
    char now[15];
    Now14(now);
    int32_t leafIssuer = -1;
    if (!m_insecure &&
        !VerifyTrust(certs, lengths, chain.Count(), chain.Overlong(), serverName, now, &leafIssuer))
        return false;
    bool issued = leafIssuer > 0 && leafIssuer < chain.Count();
    m_ocspResult = StapledStatus(certs[0], lengths[0], issued ? certs[leafIssuer] : nullptr,
                                 issued ? lengths[leafIssuer] : 0, now);
    if (m_ocspResult == ZOcsp::kRevoked) return false;
    if (verifyStatus && m_ocspResult != ZOcsp::kGood) {
        m_resultState = kStateStatusRequired;
        return false;
    }
    return true;
}
