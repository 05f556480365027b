// The client's flight: application secrets, our Certificate (and
// CertificateVerify) when the server asked for one, the client Finished and the resumption secret.
#include "ZBytesBuilder.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTls13.h"
#include "ZTls13Record.h"
#include "ZTlsClientAuth13.h"
#include "ZTlsClientChain.h"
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

bool ZTlsConnection::SendClientFlight13() {
    const ZBytes* messages[10] = {&m_clientHello,        &m_serverHello, &m_encryptedExtensions,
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
    // Our Certificate (and CertificateVerify) answering a CertificateRequest.
    ZBytes certificate, verify;
    ok = ok && BuildClientCertificate(messages, &certificate, &verify);
    messages[7] = &certificate;
    messages[8] = &verify;
    bool sha384 = m_hashLength == 48;
    ok = ok && Hash(m_hashLength, messages, 9, hash) &&
         (sha384 ? ZTls13::FinishedVerifyData384(m_handshake.clientSecret, hash, finished + 4)
                 : ZTls13::FinishedVerifyData256(m_handshake.clientSecret, hash, finished + 4));
    ZTlsWriteHandshakeHeader(ZTlsType::kFinished, m_hashLength, finished);

    // The resumption secret covers our Finished too.
    ZBytes finishedMessage = ZBytes::FromData(finished, uint32_t(4 + m_hashLength));
    messages[9] = &finishedMessage;
    ok = ok && finishedMessage.Size() == 4 + m_hashLength &&
         Hash(m_hashLength, messages, 10, hash) &&
         (sha384 ? ZTls13::ResumptionMaster384(master, hash, m_resumptionMaster)
                 : ZTls13::ResumptionMaster256(master, hash, m_resumptionMaster));
    m_resumptionValid = ok ? 1 : 0;
    ZSecureZero(master, sizeof master);

    // One write for the whole flight: no record waits for the server's
    // acknowledgement of the one before.
    ZBytesBuilder flight;
    flight.Append(certificate);
    flight.Append(verify);
    flight.AppendData(finished, 4 + m_hashLength);
    ZBytes plain = flight.Take();
    ok = ok && !flight.Failed() && SendHandshakeRecords(plain.Data(), plain.Size());
    plain.SecureRelease();
    ZSecureZero(finished, sizeof finished);
    finishedMessage.SecureRelease();
    return ok;
}

// Handshake messages in records of at most 16384 bytes, sealed under the
// handshake keys and written at once.
bool ZTlsConnection::SendHandshakeRecords(const uint8_t* content, int32_t length) {
    int32_t records = (length + kMaxRecordContent - 1) / kMaxRecordContent;
    ZBytes out = ZBytes::WithSize(records * (kMaxRecordContent + ZTls13::kRecordOverhead), false);
    if (out.IsNull()) return false;
    int32_t used = 0;
    bool ok = true;
    for (int32_t at = 0; ok && at < length; at += kMaxRecordContent) {
        int32_t piece = length - at < kMaxRecordContent ? length - at : kMaxRecordContent;
        int32_t sealed = 0;
        ok = Seal13(m_handshake.clientKey, m_handshake.clientIv, m_handshake.clientSequence,
                    ZTlsType::kHandshake, content + at, piece, out.WritableData() + used, &sealed);
        if (ok) m_handshake.clientSequence++;
        used += sealed;
    }
    ok = ok && m_stream->Write(out.Data(), used) == used;
    out.SecureRelease();
    return ok;
}

// Our answer to a CertificateRequest: the configured chain with a
// CertificateVerify when the key can sign one of the server's schemes, else
// an empty list. Both empty when the server did not ask.
bool ZTlsConnection::BuildClientCertificate(const ZBytes* const* before, ZBytes* certificate,
                                            ZBytes* verify) {
    certificate->Clear();
    verify->Clear();
    if (m_certificateRequest.Size() == 0) return true;
    const uint8_t *context = nullptr, *schemeBytes = nullptr;
    int32_t contextLength = 0, schemeCount = 0;
    if (!ZTlsParseCertificateRequest(m_certificateRequest.Data() + 4,
                                     m_certificateRequest.Size() - 4, &context, &contextLength,
                                     &schemeBytes, &schemeCount))
        return false;
    ZTlsClientChain chain;
    uint16_t scheme = ChooseClientScheme(schemeBytes, schemeCount, &chain);
    int32_t room = 4 + 1 + contextLength + 3 + chain.bytes + 5 * chain.count + 8;
    ZBytes message = ZBytes::WithSize(room, false);
    if (message.IsNull()) return false;
    if (scheme == 0) {
        int32_t length = ZTlsWriteClientCertificate13(context, contextLength, nullptr, nullptr, 0,
                                                      message.WritableData(), room);
        *certificate = message.Slice(0, length);
        return length > 0 && certificate->Size() == length;
    }
    uint8_t cv[4 + 4 + 512], hash[48];
    int32_t length = 0, cvLength = 0;
    // The first pass gives the Certificate, whose hash the signature covers.
    bool ok =
        ZTlsWriteClientAuth13(context, contextLength, chain.certs, chain.lengths, chain.count,
                              &m_clientKey, scheme, nullptr, m_hashLength, message.WritableData(),
                              room, &length, cv, int32_t(sizeof cv), &cvLength);
    if (ok) *certificate = message.Slice(0, length);
    const ZBytes* through[8] = {before[0], before[1], before[2], before[3],
                                before[4], before[5], before[6], certificate};
    ok = ok && certificate->Size() == length && Hash(m_hashLength, through, 8, hash) &&
         ZTlsWriteClientAuth13(context, contextLength, chain.certs, chain.lengths, chain.count,
                               &m_clientKey, scheme, hash, m_hashLength, message.WritableData(),
                               room, &length, cv, int32_t(sizeof cv), &cvLength);
    if (ok) *verify = ZBytes::FromData(cv, uint32_t(cvLength));
    ZSecureZero(cv, sizeof cv);
    return ok && verify->Size() == cvLength;
}
