// K-PKE, the public-key encryption inside ML-KEM-768. Used only through key
// generation and the re-encryption check of decapsulation.
#pragma once

#include <cstdint>

namespace ZMlKem768 {

// From the 32-byte seed d: ek (1184 bytes: encoded t-hat, then rho) and the
// encoded s-hat (1152 bytes).
void PkeKeyGen(const uint8_t d[32], uint8_t ek[1184], uint8_t dkPke[1152]);
// c (1088 bytes) = Encrypt(ek, m, r) with 32-byte m and r.
void PkeEncrypt(const uint8_t ek[1184], const uint8_t m[32], const uint8_t r[32], uint8_t c[1088]);
// m (32 bytes) = Decrypt(s-hat, c).
void PkeDecrypt(const uint8_t dkPke[1152], const uint8_t c[1088], uint8_t m[32]);
// True when every 12-bit value of ek's encoded t-hat is below q; the result
// is accumulated without branching.
bool CheckEncapsKey(const uint8_t ek[1184]);

} // namespace ZMlKem768
