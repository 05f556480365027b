/*
 * Arithmetic modulo p = 2^255 - 19 on five limbs of 51 bits, least significant first. Values stay
 * loosely reduced between operations: products and differences end in a carry pass, sums do not,
 * and ToBytes alone yields the unique value below p. The predicates therefore compare its bytes,
 * not limbs. Invert and Pow22523 share the long part of their exponents through PowChain.
 */
#include "ZFe25519.h"

#include "ZConstTime.h"
#include "ZSecureZero.h"

namespace {

typedef unsigned __int128 u128;
constexpr uint64_t kMask51 = (1ull << 51) - 1;

uint64_t Load64(const uint8_t* s) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | s[i];
    return v;
}

// One carry pass over 128-bit column sums; the carry out of limb 4 re-enters
// limb 0 times 19 (2^255 = 19 mod p).
void CarryWide(ZFe25519& h, u128 t0, u128 t1, u128 t2, u128 t3, u128 t4) {
    t1 += (uint64_t)(t0 >> 51);
    t2 += (uint64_t)(t1 >> 51);
    t3 += (uint64_t)(t2 >> 51);
    t4 += (uint64_t)(t3 >> 51);
    uint64_t c = (uint64_t)(t4 >> 51);
    // The re-entered carry can push limb 0 past 51 bits, so it is split once more; limb 1 may then
    // end slightly above 2^51.
    uint64_t r0 = ((uint64_t)t0 & kMask51) + c * 19;
    h.v[0] = r0 & kMask51;
    h.v[1] = ((uint64_t)t1 & kMask51) + (r0 >> 51);
    h.v[2] = (uint64_t)t2 & kMask51;
    h.v[3] = (uint64_t)t3 & kMask51;
    h.v[4] = (uint64_t)t4 & kMask51;
}

// Moves each limb's bits above 51 into the next limb; returns what leaves
// the top limb.
uint64_t PropagateCarries(ZFe25519& h) {
    for (int i = 0; i < 4; i++) {
        h.v[i + 1] += h.v[i] >> 51;
        h.v[i] &= kMask51;
    }
    uint64_t top = h.v[4] >> 51;
    h.v[4] &= kMask51;
    return top;
}

// 2^255 = 19 (mod p): what leaves the top comes back in at the bottom.
void Carry(ZFe25519& h) {
    // The call masks limb 0 before the addition reads it, so limb 0 can end slightly above 2^51.
    h.v[0] += PropagateCarries(h) * 19;
}

} // namespace

void ZFe25519::Zero(ZFe25519& h) {
    for (uint64_t& x : h.v)
        x = 0;
}

void ZFe25519::One(ZFe25519& h) {
    Zero(h);
    h.v[0] = 1;
}

// Limbs start at bits 0, 51, 102, 153 and 204: byte 6 is bit 48, and a shift by 3 gives 51. The
// last mask drops bit 255; values from p to 2^255 - 1 are accepted unreduced.
void ZFe25519::FromBytes(ZFe25519& h, const uint8_t s[32]) {
    h.v[0] = Load64(s) & kMask51;
    h.v[1] = (Load64(s + 6) >> 3) & kMask51;
    h.v[2] = (Load64(s + 12) >> 6) & kMask51;
    h.v[3] = (Load64(s + 19) >> 1) & kMask51;
    h.v[4] = (Load64(s + 24) >> 12) & kMask51;
}

void ZFe25519::ToBytes(uint8_t s[32], const ZFe25519& f) {
    ZFe25519 h = f;
    Carry(h);
    Carry(h);
    // Now h < 2^255 + small; q = 1 exactly when h >= p.
    uint64_t q = (h.v[0] + 19) >> 51;
    // Ripples the carry of h + 19 upwards. For h = p limb 0 is 2^51 - 19 and the sum reaches 2^51;
    // each higher limb is 2^51 - 1 and passes the 1 on, so q = 1 and the result becomes 0.
    q = (h.v[1] + q) >> 51;
    q = (h.v[2] + q) >> 51;
    q = (h.v[3] + q) >> 51;
    q = (h.v[4] + q) >> 51;
    h.v[0] += 19 * q;
    PropagateCarries(h); // the bit leaving the top is the subtracted 2^255

    // w0 takes limb 0 and the low 13 bits of limb 1, w1 the other 38. Limbs must be fully masked,
    // or the ORs would mix neighbours.
    uint64_t w0 = h.v[0] | (h.v[1] << 51);
    uint64_t w1 = (h.v[1] >> 13) | (h.v[2] << 38);
    uint64_t w2 = (h.v[2] >> 26) | (h.v[3] << 25);
    uint64_t w3 = (h.v[3] >> 39) | (h.v[4] << 12);
    const uint64_t w[4] = {w0, w1, w2, w3};
    for (int i = 0; i < 32; ++i)
        s[i] = (uint8_t)(w[i / 8] >> (8 * (i % 8)));
    ZSecureZero(&h, sizeof h);
}

void ZFe25519::Add(ZFe25519& h, const ZFe25519& f, const ZFe25519& g) {
    for (int i = 0; i < 5; ++i)
        h.v[i] = f.v[i] + g.v[i];
}

void ZFe25519::Sub(ZFe25519& h, const ZFe25519& f, const ZFe25519& g) {
    // Adds 4p limb by limb, 4 * (2^51 - 19) and then 4 * (2^51 - 1), so no limb goes below zero
    // while those of g are at most 2^53 - 76.
    h.v[0] = f.v[0] + ((1ull << 53) - 76) - g.v[0];
    for (int i = 1; i < 5; ++i)
        h.v[i] = f.v[i] + ((1ull << 53) - 4) - g.v[i];
    Carry(h);
}

void ZFe25519::Neg(ZFe25519& h, const ZFe25519& f) {
    ZFe25519 zero;
    Zero(zero);
    Sub(h, zero, f);
}

void ZFe25519::Mul(ZFe25519& h, const ZFe25519& f, const ZFe25519& g) {
    const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    const uint64_t g0 = g.v[0], g1 = g.v[1], g2 = g.v[2], g3 = g.v[3], g4 = g.v[4];
    // Limb products with i + j >= 5 wrap to column i + j - 5 times 19. With limbs up to 2^54 a
    // column is at most 77 * 2^108, below 2^115, so the carries in CarryWide fit 64 bits.
    const uint64_t g1_19 = g1 * 19, g2_19 = g2 * 19, g3_19 = g3 * 19, g4_19 = g4 * 19;
    u128 t0 =
        (u128)f0 * g0 + (u128)f1 * g4_19 + (u128)f2 * g3_19 + (u128)f3 * g2_19 + (u128)f4 * g1_19;
    u128 t1 =
        (u128)f0 * g1 + (u128)f1 * g0 + (u128)f2 * g4_19 + (u128)f3 * g3_19 + (u128)f4 * g2_19;
    u128 t2 = (u128)f0 * g2 + (u128)f1 * g1 + (u128)f2 * g0 + (u128)f3 * g4_19 + (u128)f4 * g3_19;
    u128 t3 = (u128)f0 * g3 + (u128)f1 * g2 + (u128)f2 * g1 + (u128)f3 * g0 + (u128)f4 * g4_19;
    u128 t4 = (u128)f0 * g4 + (u128)f1 * g3 + (u128)f2 * g2 + (u128)f3 * g1 + (u128)f4 * g0;
    CarryWide(h, t0, t1, t2, t3, t4);
}

void ZFe25519::Square(ZFe25519& h, const ZFe25519& f) {
    const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    // Equal cross products are computed once and doubled: f0 * f1 + f1 * f0 becomes f0_2 * f1.
    const uint64_t f0_2 = f0 * 2, f1_2 = f1 * 2;
    const uint64_t f3_19 = f3 * 19, f4_19 = f4 * 19;
    u128 t0 = (u128)f0 * f0 + (u128)(f1 * 2) * f4_19 + (u128)(f2 * 2) * f3_19;
    u128 t1 = (u128)f0_2 * f1 + (u128)(f2 * 2) * f4_19 + (u128)f3 * f3_19;
    u128 t2 = (u128)f0_2 * f2 + (u128)f1 * f1 + (u128)(f3 * 2) * f4_19;
    u128 t3 = (u128)f0_2 * f3 + (u128)f1_2 * f2 + (u128)f4 * f4_19;
    u128 t4 = (u128)f0_2 * f4 + (u128)f1_2 * f3 + (u128)f2 * f2;
    CarryWide(h, t0, t1, t2, t3, t4);
}

void ZFe25519::MulSmall(ZFe25519& h, const ZFe25519& f, uint32_t n) {
    CarryWide(h, (u128)f.v[0] * n, (u128)f.v[1] * n, (u128)f.v[2] * n, (u128)f.v[3] * n,
              (u128)f.v[4] * n);
}

namespace {
void SquareTimes(ZFe25519& h, const ZFe25519& f, int n) {
    ZFe25519::Square(h, f);
    for (int i = 1; i < n; ++i)
        ZFe25519::Square(h, h);
}
} // namespace

// Squaring b times and multiplying by z^(2^b - 1) turns exponent 2^a - 1 into 2^(a+b) - 1: from
// 31, five squarings give 992, and adding 31 gives 1023 = 2^10 - 1.
void ZFe25519::PowChain(ZFe25519& z250, ZFe25519& z11, const ZFe25519& z) {
    ZFe25519 z2, z9, t, z5_0, z10_0, z20_0, z50_0, z100_0;
    Square(z2, z);         // 2
    SquareTimes(t, z2, 2); // 8
    Mul(z9, t, z);         // 9
    Mul(z11, z9, z2);      // 11
    Square(t, z11);        // 22
    Mul(z5_0, t, z9);      // 2^5 - 1
    SquareTimes(t, z5_0, 5);
    Mul(z10_0, t, z5_0); // 2^10 - 1
    SquareTimes(t, z10_0, 10);
    Mul(z20_0, t, z10_0); // 2^20 - 1
    SquareTimes(t, z20_0, 20);
    Mul(t, t, z20_0); // 2^40 - 1
    SquareTimes(t, t, 10);
    Mul(z50_0, t, z10_0); // 2^50 - 1
    SquareTimes(t, z50_0, 50);
    Mul(z100_0, t, z50_0); // 2^100 - 1
    SquareTimes(t, z100_0, 100);
    Mul(t, t, z100_0); // 2^200 - 1
    SquareTimes(t, t, 50);
    Mul(z250, t, z50_0); // 2^250 - 1
    ZFe25519* wipe[] = {&z2, &z9, &t, &z5_0, &z10_0, &z20_0, &z50_0, &z100_0};
    for (ZFe25519* w : wipe)
        ZSecureZero(w, sizeof *w);
}

// By Fermat z^(p - 2) is 1/z; zero gives zero. out is written last, so it may be z.
void ZFe25519::Invert(ZFe25519& out, const ZFe25519& z) {
    ZFe25519 z250, z11;
    PowChain(z250, z11, z);
    SquareTimes(z250, z250, 5); // 2^255 - 2^5
    Mul(out, z250, z11);        // 2^255 - 21 = p - 2
    ZSecureZero(&z250, sizeof z250);
    ZSecureZero(&z11, sizeof z11);
}

// The exponent is (p - 5) / 8, the power used for square roots when p = 5 mod 8.
void ZFe25519::Pow22523(ZFe25519& out, const ZFe25519& z) {
    ZFe25519 z250, z11;
    PowChain(z250, z11, z);
    SquareTimes(z250, z250, 2); // 2^252 - 4
    Mul(out, z250, z);          // 2^252 - 3
    ZSecureZero(&z250, sizeof z250);
    ZSecureZero(&z11, sizeof z11);
}

// Takes the parity of the reduced value; limb 0 alone would not do, since p and 0 are the same
// element with different low bits.
bool ZFe25519::IsNegative(const ZFe25519& f) {
    uint8_t s[32];
    ToBytes(s, f);
    bool neg = s[0] & 1;
    ZSecureZero(s, sizeof s);
    return neg;
}

bool ZFe25519::Equal(const ZFe25519& f, const ZFe25519& g) {
    uint8_t a[32], b[32];
    ToBytes(a, f);
    ToBytes(b, g);
    bool eq = ZConstTimeEqual(a, b, 32);
    ZSecureZero(a, sizeof a);
    ZSecureZero(b, sizeof b);
    return eq;
}

bool ZFe25519::IsZero(const ZFe25519& f) {
    uint8_t a[32];
    ToBytes(a, f);
    bool zero = ZConstTimeIsZero(a, 32);
    ZSecureZero(a, sizeof a);
    return zero;
}

void ZFe25519::Swap(ZFe25519& f, ZFe25519& g, uint32_t flag) {
    ZConstTime::Swap64(flag, f.v, g.v, 5);
}
