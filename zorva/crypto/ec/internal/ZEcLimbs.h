// The Montgomery field arithmetic of ZEcField.h on 64-bit limbs, inline for
// the point formulas. Values stay N 32-bit words in memory (little-endian:
// a pair of words is one limb); results are fully reduced; no branch or
// address depends on a value, so the constant-time code and the verifier
// share these.
#pragma once

#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a pair of words is one limb");

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "ZConstTime.h"
#include "ZEcField.h"

namespace ZEcLimbs {

#define ZEC_INLINE inline __attribute__((always_inline))

typedef unsigned __int128 u128;

// *out = a + b + carry; returns the carry out. GCC keeps carry chains in
// registers with the add-carry builtins where 128-bit sums would spill.
ZEC_INLINE uint8_t AddCarry(uint8_t carry, uint64_t a, uint64_t b, uint64_t* out) {
#if defined(__x86_64__)
    unsigned long long sum;
    carry = _addcarry_u64(carry, a, b, &sum);
    *out = sum;
    return carry;
#else
    u128 sum = (u128)a + b + carry;
    *out = (uint64_t)sum;
    return (uint8_t)(sum >> 64);
#endif
}

// *out = a - b - borrow; returns the borrow out.
ZEC_INLINE uint8_t SubBorrow(uint8_t borrow, uint64_t a, uint64_t b, uint64_t* out) {
#if defined(__x86_64__)
    unsigned long long diff;
    borrow = _subborrow_u64(borrow, a, b, &diff);
    *out = diff;
    return borrow;
#else
    u128 diff = (u128)a - b - borrow;
    *out = (uint64_t)diff;
    return (uint8_t)(diff >> 64) & 1;
#endif
}

// Each limb moves as one 8-byte access: a pair of 4-byte stores read back
// as one 8-byte load would stall store forwarding, and a memcpy of the
// whole value made GCC route it through the stack.
template <int N>
inline void Load(uint64_t* out, const uint32_t* a) {
    static_assert(N % 2 == 0, "limbs pair the words");
#pragma GCC unroll 16
    for (int j = 0; j < N / 2; ++j)
        __builtin_memcpy(&out[j], a + 2 * j, 8);
}

template <int N>
inline void Store(uint32_t* out, const uint64_t* a) {
#pragma GCC unroll 16
    for (int j = 0; j < N / 2; ++j)
        __builtin_memcpy(out + 2 * j, &a[j], 8);
}

// d = x - y over K limbs; returns the borrow out (0 or 1).
template <int K>
ZEC_INLINE uint64_t SubLimbs(uint64_t* d, const uint64_t* x, const uint64_t* y) {
    uint8_t borrow = 0;
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j)
        borrow = SubBorrow(borrow, x[j], y[j], &d[j]);
    return borrow;
}

// out = t - m unless that borrows and there is no carry out of t; t < 2m.
template <int N>
inline void FinalSubtract(uint32_t* out, const uint64_t* t, uint64_t carry,
                          const ZEcModulus<N>& m) {
    constexpr int K = N / 2;
    uint64_t mod[K], d[K];
    Load<N>(mod, m.m);
    uint64_t borrow = SubLimbs<K>(d, t, mod);
    uint64_t take = ZConstTime::Mask64((uint32_t)(borrow ^ 1) | (uint32_t)carry);
    uint64_t keep = ZConstTime::Barrier64(~take);
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j)
        d[j] = (d[j] & take) | (t[j] & keep);
    Store<N>(out, d);
}

template <int N>
inline void Add(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    constexpr int K = N / 2;
    uint64_t x[K], y[K], t[K];
    Load<N>(x, a);
    Load<N>(y, b);
    uint8_t carry = 0;
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j)
        carry = AddCarry(carry, x[j], y[j], &t[j]);
    FinalSubtract<N>(out, t, carry, m);
}

template <int N>
inline void Sub(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    constexpr int K = N / 2;
    uint64_t x[K], y[K], t[K], mod[K];
    Load<N>(x, a);
    Load<N>(y, b);
    Load<N>(mod, m.m);
    uint64_t mask = ZConstTime::Mask64((uint32_t)SubLimbs<K>(t, x, y));
    uint8_t carry = 0;
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j)
        carry = AddCarry(carry, t[j], mod[j] & mask, &t[j]);
    Store<N>(out, t);
}

// CIOS on 64-bit digits for any even word count.
template <int N>
inline void MulGeneric(uint32_t* out, const uint32_t* a, const uint32_t* b,
                       const ZEcModulus<N>& m) {
    constexpr int K = N / 2;
    uint64_t a2[K], b2[K], m2[K], t[K + 2] = {};
    Load<N>(a2, a);
    Load<N>(b2, b);
    Load<N>(m2, m.m);
#pragma GCC unroll 16
    for (int i = 0; i < K; ++i) {
        u128 c = 0;
#pragma GCC unroll 16
        for (int j = 0; j < K; ++j) {
            c += (u128)t[j] + (u128)a2[j] * b2[i];
            t[j] = (uint64_t)c;
            c >>= 64;
        }
        c += t[K];
        t[K] = (uint64_t)c;
        t[K + 1] = (uint64_t)(c >> 64);

        uint64_t q = t[0] * m.mPrime64;
        c = ((u128)t[0] + (u128)q * m2[0]) >> 64;
#pragma GCC unroll 16
        for (int j = 1; j < K; ++j) {
            c += (u128)t[j] + (u128)q * m2[j];
            t[j - 1] = (uint64_t)c;
            c >>= 64;
        }
        c += t[K];
        t[K - 1] = (uint64_t)c;
        t[K] = t[K + 1] + (uint64_t)(c >> 64);
    }
    FinalSubtract<N>(out, t, t[K], m);
}

// A column sum of three limbs; plain members so that it lives in registers.
struct Acc {
    uint64_t lo, mid, hi;
};

// acc += (hi, lo).
ZEC_INLINE void AddWide(Acc& acc, uint64_t lo, uint64_t hi) {
    uint8_t carry = AddCarry(0, acc.lo, lo, &acc.lo);
    carry = AddCarry(carry, acc.mid, hi, &acc.mid);
    acc.hi += carry;
}

// acc += a * b.
ZEC_INLINE void MulAcc(Acc& acc, uint64_t a, uint64_t b) {
    u128 t = (u128)a * b;
    AddWide(acc, (uint64_t)t, (uint64_t)(t >> 64));
}

// acc += 2 * a * b.
ZEC_INLINE void MulAccTwice(Acc& acc, uint64_t a, uint64_t b) {
    u128 t = (u128)a * b;
    uint64_t lo = (uint64_t)t, hi = (uint64_t)(t >> 64);
    acc.hi += hi >> 63;
    AddWide(acc, lo << 1, (hi << 1) | (lo >> 63));
}

// Moves the accumulator down one limb, handing out the low one.
ZEC_INLINE uint64_t Shift(Acc& acc) {
    uint64_t low = acc.lo;
    acc.lo = acc.mid;
    acc.mid = acc.hi;
    acc.hi = 0;
    return low;
}

// The P-256 prime p = 2^256 - 2^224 + 2^192 + 2^96 - 1 in limbs (the third
// is zero), and -p^-1 mod 2^64 = 1: each column's reduction factor is the
// column's low limb itself.
constexpr uint64_t kP256Limb0 = 0xffffffffffffffffull;
constexpr uint64_t kP256Limb1 = 0x00000000ffffffffull;
constexpr uint64_t kP256Limb3 = 0xffffffff00000001ull;

// One column of the Montgomery reduction folded into the product scan: the
// factors q_i add q_i p_j in column i + j. Columns 0 to 3 make q_k (the low
// limb, which q_k p_0 then clears); columns 4 to 6 hand out the result.
ZEC_INLINE void ReduceColumnP256(Acc& acc, uint64_t* q, uint64_t* r, int k) {
    if (k >= 1 && k <= 4) MulAcc(acc, q[k - 1], kP256Limb1);
    if (k >= 3) MulAcc(acc, q[k - 3], kP256Limb3);
    if (k < 4) {
        q[k] = acc.lo;
        MulAcc(acc, q[k], kP256Limb0);
        Shift(acc);
    } else {
        r[k - 4] = Shift(acc);
    }
}

ZEC_INLINE void FinishP256(uint32_t* out, Acc& acc, uint64_t* r, const ZEcModulus<8>& m) {
    r[3] = acc.lo;
    FinalSubtract<8>(out, r, acc.mid, m);
}

// a * b * 2^-256 mod p, for the P-256 prime only.
inline void MulP256(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<8>& m) {
    uint64_t x[4], y[4], q[4], r[4];
    Acc acc = {0, 0, 0};
    Load<8>(x, a);
    Load<8>(y, b);
    MulAcc(acc, x[0], y[0]);
    ReduceColumnP256(acc, q, r, 0);
    MulAcc(acc, x[0], y[1]);
    MulAcc(acc, x[1], y[0]);
    ReduceColumnP256(acc, q, r, 1);
    MulAcc(acc, x[0], y[2]);
    MulAcc(acc, x[1], y[1]);
    MulAcc(acc, x[2], y[0]);
    ReduceColumnP256(acc, q, r, 2);
    MulAcc(acc, x[0], y[3]);
    MulAcc(acc, x[1], y[2]);
    MulAcc(acc, x[2], y[1]);
    MulAcc(acc, x[3], y[0]);
    ReduceColumnP256(acc, q, r, 3);
    MulAcc(acc, x[1], y[3]);
    MulAcc(acc, x[2], y[2]);
    MulAcc(acc, x[3], y[1]);
    ReduceColumnP256(acc, q, r, 4);
    MulAcc(acc, x[2], y[3]);
    MulAcc(acc, x[3], y[2]);
    ReduceColumnP256(acc, q, r, 5);
    MulAcc(acc, x[3], y[3]);
    ReduceColumnP256(acc, q, r, 6);
    FinishP256(out, acc, r, m);
}

// a^2 * 2^-256 mod p: each cross product once, doubled.
inline void SqrP256(uint32_t* out, const uint32_t* a, const ZEcModulus<8>& m) {
    uint64_t x[4], q[4], r[4];
    Acc acc = {0, 0, 0};
    Load<8>(x, a);
    MulAcc(acc, x[0], x[0]);
    ReduceColumnP256(acc, q, r, 0);
    MulAccTwice(acc, x[0], x[1]);
    ReduceColumnP256(acc, q, r, 1);
    MulAccTwice(acc, x[0], x[2]);
    MulAcc(acc, x[1], x[1]);
    ReduceColumnP256(acc, q, r, 2);
    MulAccTwice(acc, x[0], x[3]);
    MulAccTwice(acc, x[1], x[2]);
    ReduceColumnP256(acc, q, r, 3);
    MulAccTwice(acc, x[1], x[3]);
    MulAcc(acc, x[2], x[2]);
    ReduceColumnP256(acc, q, r, 4);
    MulAccTwice(acc, x[2], x[3]);
    ReduceColumnP256(acc, q, r, 5);
    MulAcc(acc, x[3], x[3]);
    ReduceColumnP256(acc, q, r, 6);
    FinishP256(out, acc, r, m);
}

} // namespace ZEcLimbs

#undef ZEC_INLINE
