// Deterministic ECDSA nonces (RFC 6979): HMAC_DRBG seeded with the private
// key and the message hash, optionally with additional data (section 3.6),
// shared by the P-256 and P-384 signers.
//
// selector: 0 HMAC-SHA-256, 1 HMAC-SHA-384, 2 HMAC-SHA-512.
// order q: big-endian, 1 to 72 bytes, no leading zero byte, at least 2 bits.
// private key x: big-endian, at least 1 byte; extra leading bytes must be
//   zero, a shorter key is left-padded; 0 < x < q.
// hash h1: any length from 0 (the pointer must not be null).
// out k: qLength bytes, big-endian, 1 <= k <= q - 1.
// Every invalid argument fails, zero-filling `out` when it is not null and
// qLength is 1 to 72. Secret-dependent steps run in constant time.
#pragma once

#include <cstdint>

namespace ZRfc6979 {

bool GenerateK(int32_t selector, const uint8_t* q, int32_t qLength, const uint8_t* x,
               int32_t xLength, const uint8_t* h1, int32_t hLength, uint8_t* out);
// extra may be null only when extraLength is 0.
bool GenerateKWithExtra(int32_t selector, const uint8_t* q, int32_t qLength, const uint8_t* x,
                        int32_t xLength, const uint8_t* h1, int32_t hLength, const uint8_t* extra,
                        int32_t extraLength, uint8_t* out);

// bits2int (section 2.3.2) into rlen bytes: the leading min(inLength, rlen)
// bytes right-aligned, then shifted right by the bits beyond qlen.
void Bits2Int(const uint8_t* in, int32_t inLength, int32_t qlen, int32_t rlen, uint8_t* out);

} // namespace ZRfc6979
