// The raw RSA operation out = base^exponent mod modulus on unsigned
// big-endian byte strings. `out` receives modulus-length bytes. Both refuse
// a null modulus or out, a modulus length outside 1..kMaxModulusBytes, a null
// base or exponent with a non-zero length, and an even modulus. The base may
// be of any length; a modulus of 1 gives 0 and an empty exponent gives 1.
#pragma once

#include <cstdint>

namespace ZRsa {

inline constexpr int32_t kMaxModulusBytes = 0x3ffffff;

// For secret exponents: fixed 4-bit windows over every exponent byte given
// (leading zeros included), every table entry read per window, so neither the
// exponent nor the base steers a branch or an address.
bool PrivateOp(const uint8_t* base, int32_t baseLength, const uint8_t* exponent,
               int32_t exponentLength, const uint8_t* modulus, int32_t modulusLength, uint8_t* out);

// For public exponents: variable time, sliding windows, with short paths for
// 65537 and 3. An exponent of zero bytes only gives 1.
bool PublicOp(const uint8_t* base, int32_t baseLength, const uint8_t* exponent,
              int32_t exponentLength, const uint8_t* modulus, int32_t modulusLength, uint8_t* out);

} // namespace ZRsa
