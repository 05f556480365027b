// Modular arithmetic on N 32-bit words (least significant first) for the
// NIST prime curves: Montgomery products with R = 2^(32N), masked final
// subtractions, no branch on values. Shared by P-256 (N = 8), P-384 (12)
// and P-521 (18: 17 words of value and a spare, so that products can work
// on pairs of words), for the field and for the group order alike.
#pragma once

#include <cstdint>

template <int N>
struct ZEcModulus {
    uint32_t m[N];
    uint32_t mPrime;    // -m^-1 mod 2^32
    uint32_t one[N];    // R mod m: the Montgomery form of 1
    uint32_t r2[N];     // R^2 mod m: multiplying by it enters Montgomery form
    uint32_t minus2[N]; // m - 2: the inversion exponent
    uint64_t mPrime64;  // -m^-1 mod 2^64, for products on pairs of words
};

namespace ZEcField {

// out = a * b * R^-1 mod m; a and b below m. out may alias a or b.
template <int N>
void MontMul(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m);
// out = a + b mod m; a and b below m.
template <int N>
void ModAdd(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m);
// out = a - b mod m; a and b below m.
template <int N>
void ModSub(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m);
// out = a - m when that does not borrow, else a; for a below 2m.
template <int N>
void ReduceOnce(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m);
// Montgomery form in and out of the field.
template <int N>
void ToMont(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m);
template <int N>
void FromMont(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m);
// a^-1 in Montgomery form as a^(m-2); the exponent is public, so the walk is
// constant time whatever a holds. a = 0 gives 0.
template <int N>
void Invert(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m);

// 1 when every word is zero, else 0; constant time.
template <int N>
uint32_t IsZero(const uint32_t* a);
// 1 when a equals b, else 0; constant time.
template <int N>
uint32_t Equal(const uint32_t* a, const uint32_t* b);
// 1 when a < b, from the borrow of a - b; constant time.
template <int N>
uint32_t Less(const uint32_t* a, const uint32_t* b);

// Big-endian bytes (len at most 4N) to words, and words to len bytes.
template <int N>
void FromBytes(uint32_t* out, const uint8_t* in, int len);
template <int N>
void ToBytes(uint8_t* out, int len, const uint32_t* a);

} // namespace ZEcField
