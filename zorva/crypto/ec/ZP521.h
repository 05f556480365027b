// NIST P-521 (secp521r1) ECDSA verification; the system never signs or
// agrees keys on this curve. Byte strings are big-endian and 66 bytes wide
// per value: public key x || y (132 bytes, no 0x04 prefix), signature
// r || s (132 bytes), hash 66 bytes (callers left-pad shorter digests).
#pragma once

#include <cstdint>

namespace ZP521 {

// False when any pointer is null or the signature does not verify.
bool Verify(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig);
// The same with the hash already reduced: e as 17 little-endian 32-bit
// words, below the group order.
bool VerifyReduced(const uint8_t* pub, const uint32_t* e, const uint8_t* sig);
// e = the 66-byte big-endian hash modulo the group order (bits 521 and up
// are folded back with 2^521 = 2^521 - n mod n).
void ReduceHash(uint32_t* e, const uint8_t* hash);

} // namespace ZP521
