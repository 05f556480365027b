// Polynomials of ML-KEM-768: 256 coefficients modulo q = 3329, kept canonical
// (0..3328) after every operation. Reductions use masks, never branches, so
// the arithmetic is safe on secret coefficients.
#pragma once

#include <cstdint>

struct ZMlKemPoly {
    int16_t c[256];
};

namespace ZMlKem768 {

inline constexpr int kQ = 3329;
inline constexpr int kK = 3; // polynomials per vector

// Canonical a mod q for |a| up to 2 q^2 (products and sums of two products).
inline int16_t Reduce(int32_t a) {
    int32_t r = a - int32_t((int64_t(a) * 20159) >> 26) * kQ;
    r += kQ & (r >> 31);
    r -= kQ;
    r += kQ & (r >> 31);
    return int16_t(r);
}

// a + b and a - b for canonical a, b: one masked correction is enough.
inline int16_t AddMod(int16_t a, int16_t b) {
    int32_t r = int32_t(a) + b - kQ;
    r += kQ & (r >> 31);
    return int16_t(r);
}
inline int16_t SubMod(int16_t a, int16_t b) {
    int32_t r = int32_t(a) - b;
    r += kQ & (r >> 31);
    return int16_t(r);
}

// The 128 values 17^BitRev7(i) mod q, in the order the transforms use them.
extern const int16_t kZetas[128];

// Forward and inverse number-theoretic transforms in place.
void Ntt(ZMlKemPoly* f);
void InvNtt(ZMlKemPoly* f);
// out = a * b in the transform domain; out may alias an input.
void PolyMulNtt(ZMlKemPoly* out, const ZMlKemPoly* a, const ZMlKemPoly* b);
// out = a + b and out = a - b; out may alias an input.
void PolyAdd(ZMlKemPoly* out, const ZMlKemPoly* a, const ZMlKemPoly* b);
void PolySub(ZMlKemPoly* out, const ZMlKemPoly* a, const ZMlKemPoly* b);

} // namespace ZMlKem768
