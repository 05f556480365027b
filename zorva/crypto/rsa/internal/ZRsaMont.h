// Montgomery arithmetic modulo an odd n held as `count` 64-bit limbs, least
// significant first, with R = 2^(64 * count). Shared by the raw RSA
// operations; every routine runs in time that depends only on `count`.
#pragma once

#include <cstdint>

struct ZRsaMont {
    int count = 0;
    uint64_t n0 = 0;           // -n^-1 mod 2^64
    uint64_t* n = nullptr;     // count limbs
    uint64_t* one = nullptr;   // R mod n: Montgomery form of 1
    uint64_t* rr = nullptr;    // R^2 mod n
    uint64_t* tmp = nullptr;   // 2 * count + 2 limbs of product scratch
    uint64_t* chunk = nullptr; // count limbs for loading byte strings
    bool adx = false;          // multiply with MULX/ADCX/ADOX (set up from the CPU)
};

namespace ZRsa {

// Limbs a setup takes from its scratch, besides the caller's own vectors.
inline constexpr int kMontVectors = 6;

// Right-aligned load of at most 8 * count bytes; the limbs above are zeroed.
void BytesToLimbs(const uint8_t* bytes, int32_t length, uint64_t* limbs, int count);
// Writes `length` big-endian bytes: zeros in front when longer than the limbs.
void LimbsToBytes(const uint64_t* limbs, int count, uint8_t* out, int32_t length);

// Loads the modulus (significant bytes, odd, not 1) and fills n0, R and R^2.
// `scratch` holds kMontVectors * count + 2 limbs and stays owned by the caller.
void MontSetup(ZRsaMont* m, const uint8_t* modulus, int32_t length, uint64_t* scratch, int count);
// out = a * b / R mod n for a < R and b < n; out may alias a or b. Runs the
// MULX/ADCX/ADOX form when m->adx is set, else the portable one; both give
// the same result.
void MontMul(const ZRsaMont* m, uint64_t* out, const uint64_t* a, const uint64_t* b);
// out = a * a / R mod n for a < n; out may alias a. Faster than MontMul(a, a)
// on the MULX/ADCX/ADOX path, the same result either way.
void MontSqr(const ZRsaMont* m, uint64_t* out, const uint64_t* a);
// out = a + b mod n for a, b < n; out may alias a or b.
void ModAdd(const ZRsaMont* m, uint64_t* out, const uint64_t* a, const uint64_t* b);
// out = Montgomery form of (input mod n), for input of any length.
void ToMontgomery(const ZRsaMont* m, const uint8_t* input, int32_t length, uint64_t* out);
// out = plain value of a Montgomery-form x, as `length` big-endian bytes.
void FromMontgomery(const ZRsaMont* m, const uint64_t* x, uint8_t* out, int32_t length);
// out = table entry (index & 15) of 16 entries of `count` limbs; reads them all.
void SelectWindow(const uint64_t* table, int count, uint32_t index, uint64_t* out);

} // namespace ZRsa
