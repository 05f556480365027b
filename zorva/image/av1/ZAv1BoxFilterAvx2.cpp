// The self-guided box filter's inner steps eight positions at a time in
// 32-bit lanes. Bounds that keep them exact: a window's rounded square sum
// times n and its rounded sum squared stay below 2^26, so q fits, and q
// times scale below 2^32 (taken unsigned); the B product needs 34 bits and
// is formed in 64-bit halves; a weighted output stays below 2^27.
#if defined(__x86_64__)
#include "ZAv1BoxKernels.h"
#include "ZAv1Constants.h"

#include <immintrin.h>

#define ZAV1_AVX2 __attribute__((target("avx2")))

namespace {

ZAV1_AVX2 __m256i Load(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZAV1_AVX2 void Store(int32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Round2 of non-negative lanes.
ZAV1_AVX2 __m256i Round2(__m256i v, int n) {
    if (n == 0) return v;
    return _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << (n - 1))), n);
}

// Round2(x * y, bits) of unsigned lanes whose product needs up to 63 bits
// and whose result fits 32.
ZAV1_AVX2 __m256i MulRound(__m256i x, __m256i y, int bits) {
    __m256i round = _mm256_set1_epi64x(int64_t(1) << (bits - 1));
    __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(x, y), round), bits);
    __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32));
    odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_add_epi64(odd, round), bits), 32);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// 6 * centre + 5 * (left + right).
ZAV1_AVX2 __m256i Weighted0(const int32_t* at) {
    __m256i centre = Load(at), sides = _mm256_add_epi32(Load(at - 1), Load(at + 1));
    return _mm256_add_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(centre, 2), _mm256_slli_epi32(centre, 1)),
        _mm256_add_epi32(_mm256_slli_epi32(sides, 2), sides));
}

// 4 * cross + 3 * corners.
ZAV1_AVX2 __m256i Weighted1(const int32_t* at) {
    __m256i cross = _mm256_add_epi32(_mm256_add_epi32(Load(at), Load(at - 1)), Load(at + 1));
    cross =
        _mm256_add_epi32(cross, _mm256_add_epi32(Load(at - kZAv1BoxSpan), Load(at + kZAv1BoxSpan)));
    __m256i corners = _mm256_add_epi32(Load(at - kZAv1BoxSpan - 1), Load(at - kZAv1BoxSpan + 1));
    corners = _mm256_add_epi32(
        corners, _mm256_add_epi32(Load(at + kZAv1BoxSpan - 1), Load(at + kZAv1BoxSpan + 1)));
    return _mm256_add_epi32(_mm256_slli_epi32(cross, 2),
                            _mm256_add_epi32(_mm256_slli_epi32(corners, 1), corners));
}

} // namespace

ZAV1_AVX2 void ZAv1BoxValuesAvx2(const ZAv1BoxParams& p, const int32_t* squares,
                                 const int32_t* sums, int count, int32_t* A, int32_t* B) {
    const int32_t* oneByZ = ZAv1BoxOneByZ();
    __m256i n = _mm256_set1_epi32(p.n), scale = _mm256_set1_epi32(int32_t(p.scale));
    __m256i oneOverN = _mm256_set1_epi32(p.oneOverN),
            full = _mm256_set1_epi32(1 << SGRPROJ_SGR_BITS);
    __m256i zRound = _mm256_set1_epi32(1 << (SGRPROJ_MTABLE_BITS - 1));
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        __m256i b = Load(sums + j);
        __m256i a = Round2(Load(squares + j), 2 * p.shift), d = Round2(b, p.shift);
        __m256i q = _mm256_sub_epi32(_mm256_mullo_epi32(a, n), _mm256_mullo_epi32(d, d));
        q = _mm256_max_epi32(q, _mm256_setzero_si256());
        __m256i z = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(q, scale), zRound),
                                      SGRPROJ_MTABLE_BITS);
        z = _mm256_min_epu32(z, _mm256_set1_epi32(255));
        __m256i a2 = _mm256_i32gather_epi32(oneByZ, z, 4);
        __m256i weight = _mm256_mullo_epi32(_mm256_sub_epi32(full, a2), oneOverN);
        Store(A + j, a2);
        Store(B + j, MulRound(weight, b, SGRPROJ_RECIP_BITS));
    }
    ZAv1BoxValuesPlain(p, squares + j, sums + j, count - j, A + j, B + j);
}

ZAV1_AVX2 void ZAv1BoxRowAvx2(int pass, const int32_t* a, const int32_t* b, const uint16_t* src,
                              int w, int bits, int32_t* F) {
    int j = 0;
    for (; j + 8 <= w; j += 8) {
        __m256i wa = pass == 1 ? Weighted1(a + j) : Weighted0(a + j);
        __m256i wb = pass == 1 ? Weighted1(b + j) : Weighted0(b + j);
        __m256i s =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j)));
        __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(wa, s), wb);
        if (bits)
            v = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << (bits - 1))), bits);
        Store(F + j, v);
    }
    ZAv1BoxRowPlain(pass, a + j, b + j, src + j, w - j, bits, F + j);
}
#endif
