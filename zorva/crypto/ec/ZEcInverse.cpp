#include "ZEcInverse.h"

#include "ZEcLimbs.h"

namespace {

typedef unsigned __int128 u128;

template <int K>
bool IsOne(const uint64_t* a) {
    uint64_t rest = 0;
    for (int j = 1; j < K; ++j)
        rest |= a[j];
    return a[0] == 1 && rest == 0;
}

template <int K>
bool AtLeast(const uint64_t* a, const uint64_t* b) {
    for (int j = K - 1; j >= 0; --j)
        if (a[j] != b[j]) return a[j] > b[j];
    return true;
}

// a = a / 2, shifting `top` in as the highest bit.
template <int K>
void Halve(uint64_t* a, uint64_t top) {
    for (int j = 0; j < K - 1; ++j)
        a[j] = (a[j] >> 1) | (a[j + 1] << 63);
    a[K - 1] = (a[K - 1] >> 1) | (top << 63);
}

// x = x / 2 mod m: x + m is even when x is odd.
template <int K>
void HalveMod(uint64_t* x, const uint64_t* m) {
    uint64_t carry = 0;
    if (x[0] & 1) {
        u128 c = 0;
        for (int j = 0; j < K; ++j) {
            c += (u128)x[j] + m[j];
            x[j] = (uint64_t)c;
            c >>= 64;
        }
        carry = (uint64_t)c;
    }
    Halve<K>(x, carry);
}

// Removes the factors of two of u, halving x with it.
template <int K>
void StripTwos(uint64_t* u, uint64_t* x, const uint64_t* m) {
    while (!(u[0] & 1)) {
        Halve<K>(u, 0);
        HalveMod<K>(x, m);
    }
}

// u = u - v (u >= v), and x = x - y mod m.
template <int K>
void Reduce(uint64_t* u, const uint64_t* v, uint64_t* x, const uint64_t* y, const uint64_t* m) {
    ZEcLimbs::SubLimbs<K>(u, u, v);
    if (ZEcLimbs::SubLimbs<K>(x, x, y)) {
        u128 c = 0;
        for (int j = 0; j < K; ++j) {
            c += (u128)x[j] + m[j];
            x[j] = (uint64_t)c;
            c >>= 64;
        }
    }
}

} // namespace

template <int N>
void ZEcInvertVartime(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    constexpr int K = N / 2;
    // x1 a = u and x2 a = v (mod m) throughout; gcd(u, v) stays 1.
    uint64_t u[K], v[K], mod[K], x1[K] = {1}, x2[K] = {};
    ZEcLimbs::Load<N>(u, a);
    ZEcLimbs::Load<N>(mod, m.m);
    for (int j = 0; j < K; ++j)
        v[j] = mod[j];
    while (!IsOne<K>(u) && !IsOne<K>(v)) {
        StripTwos<K>(u, x1, mod);
        StripTwos<K>(v, x2, mod);
        if (AtLeast<K>(u, v))
            Reduce<K>(u, v, x1, x2, mod);
        else
            Reduce<K>(v, u, x2, x1, mod);
    }
    ZEcLimbs::Store<N>(out, IsOne<K>(u) ? x1 : x2);
}

template void ZEcInvertVartime<8>(uint32_t*, const uint32_t*, const ZEcModulus<8>&);
template void ZEcInvertVartime<12>(uint32_t*, const uint32_t*, const ZEcModulus<12>&);
template void ZEcInvertVartime<18>(uint32_t*, const uint32_t*, const ZEcModulus<18>&);
