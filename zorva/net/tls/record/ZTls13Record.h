// TLS 1.3 record protection (RFC 8446, sections 5.2 and 5.3).
//
// A sealed record is the header 17 03 03 with the two-byte length, then the
// AEAD output of content || content type (no padding is ever added), then
// the 16-byte tag: content length + 22 bytes. The nonce is the IV with its
// last 8 bytes XORed with the sequence number, the header the associated data.
//
// Sealing and opening work in the caller's buffers without a plaintext copy
// of their own, so nothing is left behind to wipe; opening writes the
// decrypted inner plaintext straight into `out`, which is zeroed on failure.
#pragma once

#include <cstdint>

namespace ZTls13 {

constexpr int32_t kMaxContent = 16384;          // 2^14
constexpr int32_t kMaxCiphertext = 16384 + 256; // the largest record body
constexpr int32_t kRecordOverhead = 22;         // header, type byte, tag

// out = IV with its last 8 bytes XORed with the big-endian sequence number.
void RecordNonce(const uint8_t iv[12], uint64_t sequence, uint8_t out[12]);

// Seals `length` (0..16384) bytes of content of `type` into `out`, which
// needs length + 22 bytes; the content may lie anywhere in `out` (it is
// moved first). *outLength gets length + 22. False for a missing argument,
// a length out of range or a key size other than 16 or 32.
bool SealAesGcm(const uint8_t* key, int32_t keySize, const uint8_t iv[12], uint64_t sequence,
                uint8_t type, const uint8_t* content, int32_t length, uint8_t* out,
                int32_t* outLength);
bool SealAes128(const uint8_t key[16], const uint8_t iv[12], uint64_t sequence, uint8_t type,
                const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength);
bool SealAes256(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence, uint8_t type,
                const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength);
bool SealChaCha(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence, uint8_t type,
                const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength);

// Opens one whole record (header included): at least 22 bytes, type 23, a
// header length d equal to recordLength - 5 with 17 <= d <= 16640. `out`
// needs recordLength - 21 bytes (the inner plaintext) and may be exactly
// record + 5. Trailing zero padding is stripped; the content type must then
// be 21, 22 or 23 and the content at most 16384 bytes. False on any of these
// and on a tag mismatch.
bool OpenAesGcm(const uint8_t* key, int32_t keySize, const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type);
bool OpenAes128(const uint8_t key[16], const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type);
bool OpenAes256(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type);
bool OpenChaCha(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type);

// By suite: 0x1303 ChaCha20-Poly1305, 0x1302 AES-256-GCM, anything else
// AES-128-GCM.
bool SealBySuite(uint16_t suite, const uint8_t* key, const uint8_t iv[12], uint64_t sequence,
                 uint8_t type, const uint8_t* content, int32_t length, uint8_t* out,
                 int32_t* outLength);
bool OpenBySuite(uint16_t suite, const uint8_t* key, const uint8_t iv[12], uint64_t sequence,
                 const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                 uint8_t* type);

} // namespace ZTls13
