#include "ZEcField.h"

#include "ZConstTime.h"

namespace ZEcField {

namespace {

typedef unsigned __int128 u128;

// out = a when take is 1, else b; take is 0 or 1.
template <int N>
inline void Choose(uint32_t take, uint32_t* out, const uint32_t* a, const uint32_t* b) {
    uint32_t m = ZConstTime::Mask32(take);
    uint32_t notM = ZConstTime::Barrier32(~m);
#pragma GCC unroll 32
    for (int j = 0; j < N; ++j)
        out[j] = (a[j] & m) | (b[j] & notM);
}

// t - m over N words (t has a carry word t[N]) and the masked choice: t < 2m.
template <int N>
inline void FinalSubtract(uint32_t* out, const uint32_t* t, uint32_t carry,
                          const ZEcModulus<N>& m) {
    uint32_t d[N];
    uint64_t borrow = 0;
#pragma GCC unroll 32
    for (int j = 0; j < N; ++j) {
        uint64_t x = (uint64_t)t[j] - m.m[j] - borrow;
        d[j] = (uint32_t)x;
        borrow = (x >> 32) & 1;
    }
    Choose<N>((uint32_t)(borrow ^ 1) | carry, out, d, t);
}

// CIOS on 32-bit words, as specified for every word count.
template <int N>
void MontMulWords(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    uint32_t t[N + 2] = {};
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i) {
        uint64_t c = 0;
#pragma GCC unroll 32
        for (int j = 0; j < N; ++j) {
            c += (uint64_t)t[j] + (uint64_t)a[j] * b[i];
            t[j] = (uint32_t)c;
            c >>= 32;
        }
        c += t[N];
        t[N] = (uint32_t)c;
        t[N + 1] = (uint32_t)(c >> 32);

        uint32_t q = t[0] * m.mPrime;
        c = ((uint64_t)t[0] + (uint64_t)q * m.m[0]) >> 32;
#pragma GCC unroll 32
        for (int j = 1; j < N; ++j) {
            c += (uint64_t)t[j] + (uint64_t)q * m.m[j];
            t[j - 1] = (uint32_t)c;
            c >>= 32;
        }
        c += t[N];
        t[N - 1] = (uint32_t)c;
        t[N] = t[N + 1] + (uint32_t)(c >> 32);
    }
    FinalSubtract<N>(out, t, t[N], m);
}

// The same CIOS on pairs of words (64-bit digits): a quarter of the
// multiplications. R = 2^(32N) is unchanged when N is even.
template <int N>
void MontMulPairs(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    constexpr int K = N / 2;
    uint64_t a2[K], b2[K], m2[K], t[K + 2] = {};
#pragma GCC unroll 32
    for (int j = 0; j < K; ++j) {
        a2[j] = a[2 * j] | (uint64_t)a[2 * j + 1] << 32;
        b2[j] = b[2 * j] | (uint64_t)b[2 * j + 1] << 32;
        m2[j] = m.m[2 * j] | (uint64_t)m.m[2 * j + 1] << 32;
    }
#pragma GCC unroll 32
    for (int i = 0; i < K; ++i) {
        u128 c = 0;
#pragma GCC unroll 32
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
#pragma GCC unroll 32
        for (int j = 1; j < K; ++j) {
            c += (u128)t[j] + (u128)q * m2[j];
            t[j - 1] = (uint64_t)c;
            c >>= 64;
        }
        c += t[K];
        t[K - 1] = (uint64_t)c;
        t[K] = t[K + 1] + (uint64_t)(c >> 64);
    }
    uint32_t w[N];
#pragma GCC unroll 32
    for (int j = 0; j < K; ++j) {
        w[2 * j] = (uint32_t)t[j];
        w[2 * j + 1] = (uint32_t)(t[j] >> 32);
    }
    FinalSubtract<N>(out, w, (uint32_t)t[K], m);
}

// The pair CIOS for the P-256 prime p = 2^256 - 2^224 + 2^192 + 2^96 - 1:
// -p^-1 mod 2^64 is 1, so each row's factor is the low word itself, and
// its products with p's words are shifts and subtractions. Same result.
void MontMulP256(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<8>& m) {
    uint64_t a2[4], b2[4], t[6] = {};
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        a2[j] = a[2 * j] | (uint64_t)a[2 * j + 1] << 32;
        b2[j] = b[2 * j] | (uint64_t)b[2 * j + 1] << 32;
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        u128 c = 0;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            c += (u128)t[j] + (u128)a2[j] * b2[i];
            t[j] = (uint64_t)c;
            c >>= 64;
        }
        c += t[4];
        t[4] = (uint64_t)c;
        t[5] = (uint64_t)(c >> 64);

        uint64_t q = t[0];
        u128 wide = q;
        // t[0] + q * (2^64 - 1) = q * 2^64: nothing stays in the low word.
        c = wide;
        c += (u128)t[1] + ((wide << 32) - wide); // q * (2^32 - 1)
        t[0] = (uint64_t)c;
        c >>= 64;
        c += t[2];
        t[1] = (uint64_t)c;
        c >>= 64;
        c += (u128)t[3] + ((wide << 64) - (wide << 32) + wide); // q * (2^64 - 2^32 + 1)
        t[2] = (uint64_t)c;
        c >>= 64;
        c += t[4];
        t[3] = (uint64_t)c;
        t[4] = t[5] + (uint64_t)(c >> 64);
    }
    uint32_t w[8];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        w[2 * j] = (uint32_t)t[j];
        w[2 * j + 1] = (uint32_t)(t[j] >> 32);
    }
    FinalSubtract<8>(out, w, (uint32_t)t[4], m);
}

// Additions and subtractions work on 64-bit limbs (every curve here has an
// even word count): half the carry steps of 32-bit words.
template <int N>
inline void ToLimbs(uint64_t* out, const uint32_t* a) {
#pragma GCC unroll 16
    for (int j = 0; j < N / 2; ++j)
        out[j] = a[2 * j] | (uint64_t)a[2 * j + 1] << 32;
}

template <int N>
inline void FromLimbs(uint32_t* out, const uint64_t* a) {
#pragma GCC unroll 16
    for (int j = 0; j < N / 2; ++j) {
        out[2 * j] = (uint32_t)a[j];
        out[2 * j + 1] = (uint32_t)(a[j] >> 32);
    }
}

// d = x - y over K limbs; returns the borrow out (0 or 1).
template <int K>
inline uint64_t SubLimbs(uint64_t* d, const uint64_t* x, const uint64_t* y) {
    uint64_t borrow = 0;
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j) {
        u128 v = (u128)x[j] - y[j] - borrow;
        d[j] = (uint64_t)v;
        borrow = (uint64_t)(v >> 64) & 1;
    }
    return borrow;
}

// out = t - m unless that borrows and there is no carry out of t; t < 2m.
template <int N>
inline void FinalSubtractLimbs(uint32_t* out, const uint64_t* t, uint64_t carry,
                               const ZEcModulus<N>& m) {
    constexpr int K = N / 2;
    uint64_t mod[K], d[K];
    ToLimbs<N>(mod, m.m);
    uint64_t borrow = SubLimbs<K>(d, t, mod);
    uint64_t take = ZConstTime::Mask64((uint32_t)(borrow ^ 1) | (uint32_t)carry);
    uint64_t keep = ZConstTime::Barrier64(~take);
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j)
        d[j] = (d[j] & take) | (t[j] & keep);
    FromLimbs<N>(out, d);
}

bool IsP256Prime(const ZEcModulus<8>& m) {
    static constexpr uint32_t kP256[8] = {0xffffffff, 0xffffffff, 0xffffffff, 0,
                                          0,          0,          1,          0xffffffff};
    uint32_t diff = 0;
    for (int j = 0; j < 8; ++j)
        diff |= m.m[j] ^ kP256[j];
    return diff == 0;
}

} // namespace

template <int N>
void MontMul(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    if constexpr (N == 8) {
        if (IsP256Prime(m)) return MontMulP256(out, a, b, m); // a public choice
    }
    if constexpr (N % 2 == 0)
        MontMulPairs<N>(out, a, b, m);
    else
        MontMulWords<N>(out, a, b, m);
}

template <int N>
void ModAdd(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    static_assert(N % 2 == 0, "limbs pair the words");
    constexpr int K = N / 2;
    uint64_t x[K], y[K], t[K];
    ToLimbs<N>(x, a);
    ToLimbs<N>(y, b);
    u128 c = 0;
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j) {
        c += (u128)x[j] + y[j];
        t[j] = (uint64_t)c;
        c >>= 64;
    }
    FinalSubtractLimbs<N>(out, t, (uint64_t)c, m);
}

template <int N>
void ModSub(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    static_assert(N % 2 == 0, "limbs pair the words");
    constexpr int K = N / 2;
    uint64_t x[K], y[K], t[K], mod[K];
    ToLimbs<N>(x, a);
    ToLimbs<N>(y, b);
    ToLimbs<N>(mod, m.m);
    uint64_t borrow = SubLimbs<K>(t, x, y);
    uint64_t mask = ZConstTime::Mask64((uint32_t)borrow);
    u128 c = 0;
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j) {
        c += (u128)t[j] + (mod[j] & mask);
        t[j] = (uint64_t)c;
        c >>= 64;
    }
    FromLimbs<N>(out, t);
}

template <int N>
void ReduceOnce(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    FinalSubtract<N>(out, a, 0, m);
}

template <int N>
void ToMont(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    MontMul<N>(out, a, m.r2, m);
}

template <int N>
void FromMont(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    uint32_t one[N] = {1};
    MontMul<N>(out, a, one, m);
    ReduceOnce<N>(out, out, m);
}

template <int N>
void Invert(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    uint32_t acc[N], base[N];
    for (int j = 0; j < N; ++j) {
        acc[j] = m.one[j];
        base[j] = a[j];
    }
    for (int bit = 0; bit < 32 * N; ++bit) {
        if ((m.minus2[bit / 32] >> (bit % 32)) & 1) MontMul<N>(acc, acc, base, m);
        MontMul<N>(base, base, base, m);
    }
    for (int j = 0; j < N; ++j) {
        out[j] = acc[j];
        base[j] = 0;
        acc[j] = 0;
    }
}

template <int N>
uint32_t IsZero(const uint32_t* a) {
    uint32_t acc = 0;
    for (int j = 0; j < N; ++j)
        acc |= a[j];
    return ZConstTime::Eq32(acc, 0);
}

template <int N>
uint32_t Equal(const uint32_t* a, const uint32_t* b) {
    uint32_t acc = 0;
    for (int j = 0; j < N; ++j)
        acc |= a[j] ^ b[j];
    return ZConstTime::Eq32(acc, 0);
}

template <int N>
uint32_t Less(const uint32_t* a, const uint32_t* b) {
    uint64_t borrow = 0;
    for (int j = 0; j < N; ++j)
        borrow = (((uint64_t)a[j] - b[j] - borrow) >> 32) & 1;
    return (uint32_t)borrow;
}

template <int N>
void FromBytes(uint32_t* out, const uint8_t* in, int len) {
    for (int j = 0; j < N; ++j)
        out[j] = 0;
    for (int i = 0; i < len; ++i) {
        int bit = 8 * (len - 1 - i);
        out[bit / 32] |= (uint32_t)in[i] << (bit % 32);
    }
}

template <int N>
void ToBytes(uint8_t* out, int len, const uint32_t* a) {
    for (int i = 0; i < len; ++i) {
        int bit = 8 * (len - 1 - i);
        out[i] = (uint8_t)(a[bit / 32] >> (bit % 32));
    }
}

#define ZEC_FIELD_INSTANTIATE(N)                                                                   \
    template void MontMul<N>(uint32_t*, const uint32_t*, const uint32_t*, const ZEcModulus<N>&);   \
    template void ModAdd<N>(uint32_t*, const uint32_t*, const uint32_t*, const ZEcModulus<N>&);    \
    template void ModSub<N>(uint32_t*, const uint32_t*, const uint32_t*, const ZEcModulus<N>&);    \
    template void ReduceOnce<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                 \
    template void ToMont<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                     \
    template void FromMont<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                   \
    template void Invert<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                     \
    template uint32_t IsZero<N>(const uint32_t*);                                                  \
    template uint32_t Equal<N>(const uint32_t*, const uint32_t*);                                  \
    template uint32_t Less<N>(const uint32_t*, const uint32_t*);                                   \
    template void FromBytes<N>(uint32_t*, const uint8_t*, int);                                    \
    template void ToBytes<N>(uint8_t*, int, const uint32_t*);

ZEC_FIELD_INSTANTIATE(8)
ZEC_FIELD_INSTANTIATE(12)
ZEC_FIELD_INSTANTIATE(18)

} // namespace ZEcField
