// Shared walking steps of the certificate functions (internal).
#pragma once

#include <cstdint>

namespace ZX509Walk {

// The element at `data` spans exactly `length` bytes and has `tag`; its
// content comes back.
bool Whole(const uint8_t* data, int32_t length, uint8_t tag, const uint8_t** content,
           int32_t* contentLength);
// The TBSCertificate content and the certificate content after it.
bool Tbs(const uint8_t* cert, int32_t length, const uint8_t** tbs, int32_t* tbsLength,
         const uint8_t** rest, const uint8_t** certEnd);
// Start of element 0 of the TBSCertificate content (version skipped).
const uint8_t* FirstField(const uint8_t* content, const uint8_t* end);
// The AlgorithmIdentifier content and the BIT STRING content (unused-bits
// byte included) of the certificate's SubjectPublicKeyInfo.
bool SpkiParts(const uint8_t* cert, int32_t length, const uint8_t** alg, int32_t* algLength,
               const uint8_t** bits, int32_t* bitsLength);

} // namespace ZX509Walk
