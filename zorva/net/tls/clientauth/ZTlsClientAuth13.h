// The client's TLS 1.3 Certificate and CertificateVerify messages, sent
// when the server asked with a CertificateRequest.
#pragma once

#include "ZTlsPrivateKey.h"

#include <cstdint>

namespace ZTls13 {
// 64 spaces, "TLS 1.3, client CertificateVerify", a zero byte and the
// transcript hash (32 or 48 bytes): its length, or -1 for another length.
int32_t ClientVerifyContent(const uint8_t* transcriptHash, int32_t hashLength, uint8_t out[146]);
} // namespace ZTls13

// A whole Certificate message (type 11) under the request context (0..255
// bytes); count 0 gives the empty list (room at least context + 8). The
// message length, or -1.
int32_t ZTlsWriteClientCertificate13(const uint8_t* context, int32_t contextLength,
                                     const uint8_t* const* certificates, const int32_t* lengths,
                                     int32_t count, uint8_t* out, int32_t room);

// The Certificate message (count >= 1) and the CertificateVerify signed
// with `key` and `scheme` over the transcript hash through that Certificate.
// A null `transcriptHash` writes only the Certificate (the first pass, whose
// hash is not known yet) and sets *verifyLength to 0.
bool ZTlsWriteClientAuth13(const uint8_t* context, int32_t contextLength,
                           const uint8_t* const* certificates, const int32_t* lengths,
                           int32_t count, const ZTlsPrivateKey* key, uint16_t scheme,
                           const uint8_t* transcriptHash, int32_t hashLength, uint8_t* certificate,
                           int32_t certificateRoom, int32_t* certificateLength, uint8_t* verify,
                           int32_t verifyRoom, int32_t* verifyLength);
