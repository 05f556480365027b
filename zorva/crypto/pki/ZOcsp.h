// OCSP (RFC 6960): checks a BasicOCSPResponse for one certificate and
// reports its status. Nothing is allocated and nothing is logged.
#pragma once

#include <cstdint>

namespace ZOcsp {

constexpr int32_t kGood = 0;
constexpr int32_t kRevoked = 1;
constexpr int32_t kUnknown = 2;

// Why a check failed (the optional out of VerifyResponse).
constexpr int32_t kStepOk = 0;
constexpr int32_t kStepMalformed = 1; // bad arguments or structure, critical extension, bad time
constexpr int32_t kStepNotSuccessful = 2;
constexpr int32_t kStepNoMatch = 3;   // no SingleResponse for this certificate
constexpr int32_t kStepStale = 4;     // not yet valid or expired
constexpr int32_t kStepSignature = 5; // no acceptable signer

// True only with step 0, when `status` gets kGood, kRevoked or kUnknown.
// On entry status is -1 and the step 1. `now` is 14 UTC digits. The
// response is signed by the issuer itself or by a delegated responder
// certificate that the issuer signed for OCSP signing.
bool VerifyResponse(const uint8_t* response, int32_t responseLength, const uint8_t* cert,
                    int32_t certLength, const uint8_t* issuer, int32_t issuerLength,
                    const char* now, int32_t* status, int32_t* failureStep = nullptr);

// Digest of `data` with the CertID hash algorithm (SHA-1, SHA-256, SHA-384
// or SHA-512 by OID content) into `out` (64 bytes); its length, or 0.
int32_t HashForCertId(const uint8_t* oid, int32_t oidLength, const uint8_t* data, int32_t length,
                      uint8_t* out);

// The responderID (tag 0xA1 byName, 0xA2 byKey) designates `cert`.
bool MatchResponderId(uint8_t tag, const uint8_t* content, int32_t contentLength,
                      const uint8_t* cert, int32_t certLength);

} // namespace ZOcsp
