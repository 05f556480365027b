// Adler-32 over vectors: per chunk, a gains the byte sum (SAD against zero)
// and b gains the bytes weighted by how many sums each enters (a multiply-add
// by falling weights), plus the chunk width times every earlier chunk's sum
// of the run. All lane sums are exact modulo 2^32 and the true sums of one
// run stay below 2^32, so a reduction per run suffices.
#include "ZAdler32Kernels.h"

#include <immintrin.h>

namespace {

constexpr uint32_t kBase = 65521;
// The longest run of whole steps before the sums could overflow 32 bits.
constexpr size_t kRun = 5552 / kZAdler32VectorStep * kZAdler32VectorStep;

// What one run adds to a and, apart from the running a, to b.
struct RunSums {
    uint32_t sum, weighted;
};

__attribute__((target("ssse3"))) uint32_t Sum32(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xb1));
    return uint32_t(_mm_cvtsi128_si32(v));
}

__attribute__((target("avx2"))) uint32_t Sum32(__m256i v) {
    return Sum32(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

__attribute__((target("ssse3"))) RunSums RunSsse3(const uint8_t* p, size_t n) {
    const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    __m128i sums = zero, earlier = zero, weighted = zero;
    for (size_t k = n / 16; k > 0; k--, p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        earlier = _mm_add_epi32(earlier, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(v, weights), ones));
    }
    weighted = _mm_add_epi32(weighted, _mm_slli_epi32(earlier, 4));
    return {Sum32(sums), Sum32(weighted)};
}

__attribute__((target("avx2"))) RunSums RunAvx2(const uint8_t* p, size_t n) {
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    __m256i sums = zero, earlier = zero, weighted = zero;
    for (size_t k = n / 32; k > 0; k--, p += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        earlier = _mm256_add_epi32(earlier, sums);
        sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
        weighted =
            _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    weighted = _mm256_add_epi32(weighted, _mm256_slli_epi32(earlier, 5));
    return {Sum32(sums), Sum32(weighted)};
}

uint32_t ByRuns(uint32_t adler, const uint8_t* p, size_t n,
                RunSums (*run)(const uint8_t*, size_t)) {
    uint32_t a = adler & 0xffff, b = adler >> 16;
    for (n &= ~(kZAdler32VectorStep - 1); n > 0;) {
        size_t length = n < kRun ? n : kRun;
        RunSums s = run(p, length);
        b = (b + a * uint32_t(length) + s.weighted) % kBase;
        a = (a + s.sum) % kBase;
        p += length;
        n -= length;
    }
    return b << 16 | a;
}

} // namespace

uint32_t ZAdler32Ssse3(uint32_t adler, const uint8_t* p, size_t n) {
    return ByRuns(adler, p, n, RunSsse3);
}

uint32_t ZAdler32Avx2(uint32_t adler, const uint8_t* p, size_t n) {
    return ByRuns(adler, p, n, RunAvx2);
}
