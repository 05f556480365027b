// The 8-bit full-range row conversion. Y times 16384 and a factor times a
// chroma difference fit one pmaddwd pair, and the rounding term rides on a
// second pair as 1 x 8192, so each channel is two multiply-adds.
#include "ZAv1RgbaRow.h"

#if defined(__SSE2__)
#include "ZSysCpu.h"

#include <immintrin.h>
#endif

namespace {

// The cap keeps chroma differences within -128..127 and the scaled luma at or below 255 * 16384.
int32_t At255(uint16_t v) {
    return v > 255 ? 255 : v;
}

// Rounding half away from zero only differs from (v + 8192) >> 14 below
// zero, where both clamp to 0.
uint8_t ToByte(int32_t v) {
    // 100 * 16384 + 8191 gives 100, and one more gives 101.
    int32_t r = (v + 8192) >> 14;
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

} // namespace

// Works for any width, and finishes the pixels the vector loops leave over. With both chroma
// samples at 128 the differences vanish, so luma 200 gives 200 in all three channels.
void ZAv1RgbaRowFull8Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t width,
                           ZAv1RgbaFactors f, uint8_t* out) {
    for (int32_t x = 0; x < width; x++, out += 4) {
        int32_t l = At255(y[x]) * 16384, u = At255(cb[x]) - 128, v = At255(cr[x]) - 128;
        out[0] = ToByte(l + f.kr * v);
        out[1] = ToByte(l + f.gb * u + f.gr * v);
        out[2] = ToByte(l + f.bb * u);
        out[3] = 255;
    }
}

#if defined(__SSE2__)

namespace {

// Eight samples, those above 255 taken as 255 (min without SSE4.1).
__m128i Load8(const uint16_t* p) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Subtracts only the excess over 255: 300 has an excess of 45 and becomes 255, while 200 has
    // none and stays.
    return _mm_sub_epi16(v, _mm_subs_epu16(v, _mm_set1_epi16(255)));
}

// ((a, b) . (wa, wb) + (c, 1) . (wc, 8192)) >> 14 for eight lanes, as bytes.
__m128i Channel(__m128i a, __m128i b, __m128i c, __m128i wab, __m128i wc) {
    __m128i one = _mm_set1_epi16(1);
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), wab),
                               _mm_madd_epi16(_mm_unpacklo_epi16(c, one), wc));
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), wab),
                               _mm_madd_epi16(_mm_unpackhi_epi16(c, one), wc));
    // The two saturating packs do the clamping of ToByte: 300 ends as 255 and -20 as 0.
    __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14));
    return _mm_packus_epi16(words, words);
}

// The arguments run from the highest lane down, so a lands in the even lanes, matching the first
// operand of the unpacks.
__m128i Pair(int16_t a, int16_t b) {
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

} // namespace

int32_t ZAv1RgbaRowFull8Sse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                             int32_t width, ZAv1RgbaFactors f, uint8_t* out) {
    __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    // Weights sit in signed 16-bit lanes, so the factors must fit that range.
    __m128i rW = Pair(16384, f.kr), gW = Pair(16384, f.gb), bW = Pair(16384, f.bb);
    // Red and blue have only two terms, so their second pair carries just the rounding; green puts
    // its third term, f.gr, there.
    __m128i roundOnly = Pair(0, 8192), grW = Pair(f.gr, 8192);
    __m128i alpha = _mm_set1_epi8(-1);
    int32_t x = 0;
    // Handles whole groups of eight and returns the number of pixels done: width 21 gives 16, and
    // the caller converts the other 5.
    for (; x + 8 <= width; x += 8, out += 32) {
        __m128i l = Load8(y + x);
        __m128i u = _mm_sub_epi16(Load8(cb + x), half), v = _mm_sub_epi16(Load8(cr + x), half);
        __m128i r = Channel(l, v, zero, rW, roundOnly);
        __m128i g = Channel(l, u, v, gW, grW);
        __m128i b = Channel(l, u, zero, bW, roundOnly);
        // Interleaving bytes and then words turns the separate channels into R, G, B, A pixels,
        // four per store.
        __m128i rg = _mm_unpacklo_epi8(r, g), ba = _mm_unpacklo_epi8(b, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
    }
    return x;
}

namespace {

// Allows AVX2 instructions in the marked functions only, so the rest still runs on any x86-64
// processor. Marked functions may be called only after the processor check.
#define ZAV1_AVX2 __attribute__((target("avx2")))

ZAV1_AVX2 __m256i Load16(const uint16_t* p) {
    return _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                            _mm256_set1_epi16(255));
}

// Channel for sixteen lanes; the packs keep lane order within each half.
ZAV1_AVX2 __m256i Channel16(__m256i a, __m256i b, __m256i c, __m256i wab, __m256i wc) {
    __m256i one = _mm256_set1_epi16(1);
    __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wab),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(c, one), wc));
    __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wab),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(c, one), wc));
    __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(lo, 14), _mm256_srai_epi32(hi, 14));
    return _mm256_packus_epi16(words, words);
}

ZAV1_AVX2 __m256i Pair16(int16_t a, int16_t b) {
    // Going through uint16_t stops a negative a from sign-extending over b in the upper half.
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16));
}

} // namespace

ZAV1_AVX2 int32_t ZAv1RgbaRowFull8Avx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                                       int32_t width, ZAv1RgbaFactors f, uint8_t* out) {
    __m256i half = _mm256_set1_epi16(128), zero = _mm256_setzero_si256();
    __m256i rW = Pair16(16384, f.kr), gW = Pair16(16384, f.gb), bW = Pair16(16384, f.bb);
    __m256i roundOnly = Pair16(0, 8192), grW = Pair16(f.gr, 8192);
    __m256i alpha = _mm256_set1_epi8(-1);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16, out += 64) {
        __m256i l = Load16(y + x);
        __m256i u = _mm256_sub_epi16(Load16(cb + x), half);
        __m256i v = _mm256_sub_epi16(Load16(cr + x), half);
        __m256i r = Channel16(l, v, zero, rW, roundOnly);
        __m256i g = Channel16(l, u, v, gW, grW);
        __m256i b = Channel16(l, u, zero, bW, roundOnly);
        __m256i rg = _mm256_unpacklo_epi8(r, g), ba = _mm256_unpacklo_epi8(b, alpha);
        __m256i first = _mm256_unpacklo_epi16(rg, ba), second = _mm256_unpackhi_epi16(rg, ba);
        // Unpacking works within 128-bit halves, so first holds pixels 0-3 and 8-11, second 4-7
        // and 12-15. Selector 0x20 joins the low halves into pixels 0-7, and 0x31 the high halves
        // into 8-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                            _mm256_permute2x128_si256(first, second, 0x31));
    }
    return x;
}

// Each stage continues where the one before stopped, with out advancing four bytes per pixel. For
// width 45, AVX2 converts 32 pixels, SSE2 8 and the plain loop 5; without AVX2, SSE2 converts 40.
void ZAv1RgbaRowFull8(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t width,
                      ZAv1RgbaFactors f, uint8_t* out) {
    int32_t x =
        ZSysCpuHasX86Feature(kZSysX86Avx2) ? ZAv1RgbaRowFull8Avx2(y, cb, cr, width, f, out) : 0;
    x += ZAv1RgbaRowFull8Sse2(y + x, cb + x, cr + x, width - x, f, out + 4 * x);
    ZAv1RgbaRowFull8Plain(y + x, cb + x, cr + x, width - x, f, out + 4 * x);
}

#else

void ZAv1RgbaRowFull8(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t width,
                      ZAv1RgbaFactors f, uint8_t* out) {
    ZAv1RgbaRowFull8Plain(y, cb, cr, width, f, out);
}

#endif
