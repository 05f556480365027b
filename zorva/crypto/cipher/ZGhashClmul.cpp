// GHASH with the carry-less multiply instruction: Karatsuba products,
// eight blocks aggregated per reduction (one serial multiply-and-reduce per
// eight blocks instead of per block), reduction by two multiplications by
// 0x87 (x^128 = x^7 + x^2 + x + 1 in natural order). The byte bit reversal
// uses SSSE3 shuffles, which every processor with the instruction has.
#include "ZGhash.h"

#include "ZSecureZero.h"

#include <immintrin.h>

#define Z_CLMUL __attribute__((target("pclmul,ssse3")))

namespace {

// GCM byte order <-> natural order: reverse the bits of every byte, one
// nibble lookup per half.
Z_CLMUL inline __m128i ReverseByteBits(__m128i x) {
    const __m128i low = _mm_set1_epi8(0x0f);
    const __m128i revLow = _mm_setr_epi8(0x00, 0x80, 0x40, 0xc0, 0x20, 0xa0, 0x60, 0xe0, 0x10, 0x90,
                                         0x50, 0xd0, 0x30, 0xb0, 0x70, 0xf0);
    const __m128i revHigh = _mm_setr_epi8(0x0, 0x8, 0x4, 0xc, 0x2, 0xa, 0x6, 0xe, 0x1, 0x9, 0x5,
                                          0xd, 0x3, 0xb, 0x7, 0xf);
    __m128i lo = _mm_and_si128(x, low);
    __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low);
    return _mm_or_si128(_mm_shuffle_epi8(revLow, lo), _mm_shuffle_epi8(revHigh, hi));
}

// An unreduced 256-bit product in three Karatsuba parts.
struct Product {
    __m128i lo, hi, mid;
};

Z_CLMUL inline __m128i FoldHalves(__m128i a) {
    return _mm_xor_si128(a, _mm_shuffle_epi32(a, 0x4e));
}

// `bFold` is FoldHalves(b), kept with each power so it is folded once per call.
Z_CLMUL inline void MulAdd(Product* acc, __m128i a, __m128i b, __m128i bFold) {
    acc->lo = _mm_xor_si128(acc->lo, _mm_clmulepi64_si128(a, b, 0x00));
    acc->hi = _mm_xor_si128(acc->hi, _mm_clmulepi64_si128(a, b, 0x11));
    acc->mid = _mm_xor_si128(acc->mid, _mm_clmulepi64_si128(FoldHalves(a), bFold, 0x00));
}

Z_CLMUL inline __m128i Reduce(const Product& p) {
    __m128i mid = _mm_xor_si128(p.mid, _mm_xor_si128(p.lo, p.hi));
    __m128i lo = _mm_xor_si128(p.lo, _mm_slli_si128(mid, 8));
    __m128i hi = _mm_xor_si128(p.hi, _mm_srli_si128(mid, 8));
    const __m128i poly = _mm_set_epi32(0, 0, 0, 0x87);
    // The top word lands at bit 64 times 0x87, the next one at bit 0.
    __m128i t = _mm_clmulepi64_si128(hi, poly, 0x01);
    lo = _mm_xor_si128(lo, _mm_slli_si128(t, 8));
    hi = _mm_xor_si128(hi, _mm_srli_si128(t, 8));
    t = _mm_clmulepi64_si128(hi, poly, 0x00);
    return _mm_xor_si128(lo, t);
}

Z_CLMUL inline __m128i Mul(__m128i a, __m128i b) {
    Product p = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    MulAdd(&p, a, b, FoldHalves(b));
    return Reduce(p);
}

Z_CLMUL inline __m128i LoadBlock(const uint8_t* p) {
    return ReverseByteBits(_mm_loadu_si128((const __m128i*)p));
}

constexpr int kGroup = ZGhash::kClmulPowers;

// X = (X ^ b0) h^n ^ b1 h^(n-1) ^ ... ^ b(n-1) h, reduced once. The blocks
// after the first do not depend on X, so only one product waits on it.
Z_CLMUL inline __m128i Group(__m128i x, const __m128i* powers, const __m128i* folds,
                             const uint8_t* blocks, int n) {
    const __m128i* pw = powers + (kGroup - n);
    const __m128i* pf = folds + (kGroup - n);
    Product p = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
#pragma GCC unroll 8
    for (int i = 1; i < n; i++)
        MulAdd(&p, LoadBlock(blocks + 16 * i), pw[i], pf[i]);
    MulAdd(&p, _mm_xor_si128(x, LoadBlock(blocks)), pw[0], pf[0]);
    return Reduce(p);
}

} // namespace

Z_CLMUL void ZGhash::PrecomputeClmul(const uint8_t H[16], uint8_t table[kClmulTableSize]) {
    if (table == nullptr) return;
    __m128i* out = (__m128i*)table;
    if (H == nullptr) {
        for (int i = 0; i < kGroup; i++)
            _mm_storeu_si128(out + i, _mm_setzero_si128());
        return;
    }
    __m128i h = LoadBlock(H), power = h;
    _mm_storeu_si128(out + kGroup - 1, h);
    for (int i = kGroup - 2; i >= 0; i--) {
        power = Mul(power, h);
        _mm_storeu_si128(out + i, power);
    }
}

Z_CLMUL void ZGhash::UpdateBlocksClmul(uint8_t X[16], const uint8_t table[kClmulTableSize],
                                       const uint8_t* blocks, int32_t count) {
    if (X == nullptr || table == nullptr || blocks == nullptr || count <= 0) return;
    __m128i powers[kGroup], folds[kGroup];
    for (int i = 0; i < kGroup; i++) {
        powers[i] = _mm_loadu_si128((const __m128i*)table + i);
        folds[i] = FoldHalves(powers[i]);
    }
    __m128i x = LoadBlock(X);
    int32_t i = 0;
    for (; count - i >= kGroup; i += kGroup)
        x = Group(x, powers, folds, blocks + 16 * i, kGroup);
    if (count > i) x = Group(x, powers, folds, blocks + 16 * i, count - i);
    _mm_storeu_si128((__m128i*)X, ReverseByteBits(x));
    ZSecureZero(folds, sizeof folds);
    ZSecureZero(powers, sizeof powers);
}
