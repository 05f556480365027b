// The 8-bit full-range row conversion. Y times 16384 and a factor times a
// chroma difference fit one pmaddwd pair, and the rounding term rides on a
// second pair as 1 x 8192, so each channel is two multiply-adds.
#include "ZAv1RgbaRow.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int32_t At255(uint16_t v) {
    return v > 255 ? 255 : v;
}

// Rounding half away from zero only differs from (v + 8192) >> 14 below
// zero, where both clamp to 0.
uint8_t ToByte(int32_t v) {
    int32_t r = (v + 8192) >> 14;
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

} // namespace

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
    return _mm_sub_epi16(v, _mm_subs_epu16(v, _mm_set1_epi16(255)));
}

// ((a, b) . (wa, wb) + (c, 1) . (wc, 8192)) >> 14 for eight lanes, as bytes.
__m128i Channel(__m128i a, __m128i b, __m128i c, __m128i wab, __m128i wc) {
    __m128i one = _mm_set1_epi16(1);
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), wab),
                               _mm_madd_epi16(_mm_unpacklo_epi16(c, one), wc));
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), wab),
                               _mm_madd_epi16(_mm_unpackhi_epi16(c, one), wc));
    __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14));
    return _mm_packus_epi16(words, words);
}

__m128i Pair(int16_t a, int16_t b) {
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

} // namespace

void ZAv1RgbaRowFull8(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t width,
                      ZAv1RgbaFactors f, uint8_t* out) {
    __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    __m128i rW = Pair(16384, f.kr), gW = Pair(16384, f.gb), bW = Pair(16384, f.bb);
    __m128i roundOnly = Pair(0, 8192), grW = Pair(f.gr, 8192);
    __m128i alpha = _mm_set1_epi8(-1);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, out += 32) {
        __m128i l = Load8(y + x);
        __m128i u = _mm_sub_epi16(Load8(cb + x), half), v = _mm_sub_epi16(Load8(cr + x), half);
        __m128i r = Channel(l, v, zero, rW, roundOnly);
        __m128i g = Channel(l, u, v, gW, grW);
        __m128i b = Channel(l, u, zero, bW, roundOnly);
        __m128i rg = _mm_unpacklo_epi8(r, g), ba = _mm_unpacklo_epi8(b, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
    }
    ZAv1RgbaRowFull8Plain(y + x, cb + x, cr + x, width - x, f, out);
}

#else

void ZAv1RgbaRowFull8(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t width,
                      ZAv1RgbaFactors f, uint8_t* out) {
    ZAv1RgbaRowFull8Plain(y, cb, cr, width, f, out);
}

#endif
