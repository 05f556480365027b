// The client's flight: application secrets, an empty Certificate when the
// server asked for one, the client Finished and the resumption secret.
#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTls13.h"
#include "ZTlsConnection.h"
#include "ZTlsKeyLog.h"
#include "ZTlsRead.h"
#include "ZTlsTranscript.h"
#include "ZTlsTypes.h"
#include "ZTlsWrite.h"

#include <cstring>

namespace {

// The transcript hash over the messages, absent ones (empty) skipped.
bool Hash(int32_t hashLength, const ZBytes* const* messages, int32_t count, uint8_t* out) {
    ZTlsTranscript transcript;
    ZTlsTranscript::Init(&transcript, hashLength);
    for (int32_t i = 0; i < count; i++)
        ZTlsTranscript::Update(&transcript, messages[i]->Data(), messages[i]->Size());
    return ZTlsTranscript::Digest(&transcript, out);
}

} // namespace

// Our Certificate answering a CertificateRequest: no client certificate,
// so an empty list under the request's context. Empty when not asked.
bool ZTlsConnection::BuildClientCertificate(ZBytes* out) {
    out->Clear();
    if (m_certificateRequest.Size() == 0) return true;
    const uint8_t *context = nullptr, *schemes = nullptr;
    int32_t contextLength = 0, schemeLength = 0;
    if (!ZTlsParseCertificateRequest(m_certificateRequest.Data() + 4,
                                     m_certificateRequest.Size() - 4, &context, &contextLength,
                                     &schemes, &schemeLength))
        return false;
    uint8_t message[4 + 1 + 255 + 3];
    message[4] = uint8_t(contextLength);
    memcpy(message + 5, context, size_t(contextLength));
    memset(message + 5 + contextLength, 0, 3);
    int32_t body = contextLength + 4;
    ZTlsWriteHandshakeHeader(ZTlsType::kCertificate, body, message);
    *out = ZBytes::FromData(message, uint32_t(body + 4));
    return out->Size() == body + 4;
}

bool ZTlsConnection::SendHandshakeRecord(const uint8_t* content, int32_t length) {
    uint8_t record[5 + 16384 + 256];
    int32_t recordLength = 0;
    bool ok = Seal13(m_handshake.clientKey, m_handshake.clientIv, m_handshake.clientSequence,
                     ZTlsType::kHandshake, content, length, record, &recordLength);
    if (ok) m_handshake.clientSequence++;
    ok = ok && m_stream->Write(record, recordLength) == recordLength;
    ZSecureZero(record, sizeof record);
    return ok;
}

bool ZTlsConnection::SendClientFlight13() {
    const ZBytes* messages[8] = {&m_clientHello,        &m_serverHello, &m_encryptedExtensions,
                                 &m_certificateRequest, &m_certificate, &m_certificateVerify,
                                 &m_serverFinished};
    uint8_t hash[48], master[48], finished[4 + 48];
    bool ok =
        Hash(m_hashLength, messages, 7, hash) &&
        ZTls13::DeriveApplicationSecrets(m_suite, m_handshakeSecret, hash, master, &m_application);
    if (ok && ZTlsKeyLog::IsEnabled()) {
        ZTlsKeyLog::Write("CLIENT_TRAFFIC_SECRET_0", m_clientRandom, m_application.clientSecret,
                          m_hashLength);
        ZTlsKeyLog::Write("SERVER_TRAFFIC_SECRET_0", m_clientRandom, m_application.serverSecret,
                          m_hashLength);
    }
    ZBytes certificate;
    ok = ok && BuildClientCertificate(&certificate);
    messages[7] = &certificate;
    bool sha384 = m_hashLength == 48;
    ok = ok && Hash(m_hashLength, messages, 8, hash) &&
         (sha384 ? ZTls13::FinishedVerifyData384(m_handshake.clientSecret, hash, finished + 4)
                 : ZTls13::FinishedVerifyData256(m_handshake.clientSecret, hash, finished + 4));
    ZTlsWriteHandshakeHeader(ZTlsType::kFinished, m_hashLength, finished);

    // The resumption secret covers our Finished too.
    ZBytes finishedMessage = ZBytes::FromData(finished, uint32_t(4 + m_hashLength));
    const ZBytes* withFinished[9] = {messages[0], messages[1], messages[2],
                                     messages[3], messages[4], messages[5],
                                     messages[6], messages[7], &finishedMessage};
    ok = ok && finishedMessage.Size() == 4 + m_hashLength &&
         Hash(m_hashLength, withFinished, 9, hash) &&
         (sha384 ? ZTls13::ResumptionMaster384(master, hash, m_resumptionMaster)
                 : ZTls13::ResumptionMaster256(master, hash, m_resumptionMaster));
    m_resumptionValid = ok ? 1 : 0;
    ZSecureZero(master, sizeof master);

    ok = ok &&
         (certificate.Size() == 0 || SendHandshakeRecord(certificate.Data(), certificate.Size())) &&
         SendHandshakeRecord(finished, 4 + m_hashLength);
    ZSecureZero(finished, sizeof finished);
    finishedMessage.SecureRelease();
    return ok;
}
