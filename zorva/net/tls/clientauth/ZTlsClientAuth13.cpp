/*
 * Writes the client's Certificate and CertificateVerify messages into buffers the caller supplies,
 * keeping no state between calls. ZTlsWriteClientAuth13 can run in two passes: without a hash it
 * writes the Certificate alone, and once the caller has hashed the transcript through that
 * message, a second call writes it again and signs. Each body is written 4 bytes into its buffer,
 * and the handshake header goes in front when the body length is known.
 */
#include "ZTlsClientAuth13.h"

#include "ZSecureZero.h"
#include "ZTlsTypes.h"
#include "ZTlsWrite.h"

#include <cstring>

int32_t ZTls13::ClientVerifyContent(const uint8_t* transcriptHash, int32_t hashLength,
                                    uint8_t out[146]) {
    static const char kLabel[] = "TLS 1.3, client CertificateVerify";
    // The longer hash fills `out` exactly: 64 + 34 + 48 = 146. With 32 bytes the content is 130
    // long.
    if (!transcriptHash || !out || (hashLength != 32 && hashLength != 48)) return -1;
    memset(out, 0x20, 64);
    memcpy(out + 64, kLabel, sizeof kLabel); // with its zero byte
    memcpy(out + 64 + sizeof kLabel, transcriptHash, size_t(hashLength));
    return int32_t(64 + sizeof kLabel) + hashLength;
}

int32_t ZTlsWriteClientCertificate13(const uint8_t* context, int32_t contextLength,
                                     const uint8_t* const* certificates, const int32_t* lengths,
                                     int32_t count, uint8_t* out, int32_t room) {
    if (!out || room < 4 || contextLength < 0 || contextLength > 255 || count < 0 ||
        (contextLength > 0 && !context))
        return -1;
    if (count == 0) {
        // The 8 bytes are the 4-byte header, the context length byte and a 3-byte list length of
        // zero; the header counts the last two parts and the context as the body.
        if (room < contextLength + 8) return -1;
        out[4] = uint8_t(contextLength);
        if (contextLength > 0) memcpy(out + 5, context, size_t(contextLength));
        memset(out + 5 + contextLength, 0, 3);
        ZTlsWriteHandshakeHeader(ZTlsType::kCertificate, contextLength + 4, out);
        return contextLength + 8;
    }
    int32_t body = ZTlsWriteCertificateBody(context, contextLength, certificates, lengths, count,
                                            out + 4, room - 4);
    if (body < 0) return -1;
    ZTlsWriteHandshakeHeader(ZTlsType::kCertificate, body, out);
    return body + 4;
}

bool ZTlsWriteClientAuth13(const uint8_t* context, int32_t contextLength,
                           const uint8_t* const* certificates, const int32_t* lengths,
                           int32_t count, const ZTlsPrivateKey* key, uint16_t scheme,
                           const uint8_t* transcriptHash, int32_t hashLength, uint8_t* certificate,
                           int32_t certificateRoom, int32_t* certificateLength, uint8_t* verify,
                           int32_t verifyRoom, int32_t* verifyLength) {
    if (!certificateLength || !verifyLength || count < 1 || !key) return false;
    *verifyLength = 0;
    *certificateLength = ZTlsWriteClientCertificate13(context, contextLength, certificates, lengths,
                                                      count, certificate, certificateRoom);
    // On failure *certificateLength stays negative, so callers must go by the returned bool.
    if (*certificateLength < 0) return false;
    if (!transcriptHash) return true;
    if (!verify || verifyRoom < 8) return false;
    // 512 bytes hold the signature of the largest RSA modulus a key can carry.
    uint8_t content[146], signature[512];
    int32_t contentLength = ZTls13::ClientVerifyContent(transcriptHash, hashLength, content);
    int32_t signatureLength = 0;
    bool ok =
        contentLength > 0 && ZTlsPrivateKey::Sign(key, scheme, content, contentLength, signature,
                                                  int32_t(sizeof signature), &signatureLength);
    // A failed signature becomes body -1 instead of an early return, so both stack buffers are
    // wiped on either path.
    int32_t body = ok ? ZTlsWriteCertificateVerifyBody(scheme, signature, signatureLength,
                                                       verify + 4, verifyRoom - 4)
                      : -1;
    ZSecureZero(content, sizeof content);
    ZSecureZero(signature, sizeof signature);
    if (body < 0) return false;
    ZTlsWriteHandshakeHeader(ZTlsType::kCertificateVerify, body, verify);
    *verifyLength = body + 4;
    return true;
}
