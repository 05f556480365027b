#include "ZJpegRowConvert.h"

#include <emmintrin.h>

#include <cstring>

namespace {

inline uint8_t Saturate(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void OnePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* out) {
    cb -= 128;
    cr -= 128;
    out[0] = Saturate(y + ((90 * cr + 32) >> 6));
    out[1] = Saturate(y - ((22 * cb + 46 * cr + 32) >> 6));
    out[2] = Saturate(y + ((113 * cb + 32) >> 6));
    out[3] = 255;
}

inline __m128i Load8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
}

// Four samples, each repeated for two pixels.
inline __m128i Load4Doubled(const uint8_t* p) {
    int32_t word;
    memcpy(&word, p, 4);
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_cvtsi32_si128(word));
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

void EightPixels(__m128i y, __m128i cb, __m128i cr, uint8_t* out) {
    const __m128i centre = _mm_set1_epi16(128), round = _mm_set1_epi16(32);
    cb = _mm_sub_epi16(cb, centre);
    cr = _mm_sub_epi16(cr, centre);
    __m128i r = _mm_mullo_epi16(cr, _mm_set1_epi16(90));
    __m128i g = _mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(22)),
                              _mm_mullo_epi16(cr, _mm_set1_epi16(46)));
    __m128i b = _mm_mullo_epi16(cb, _mm_set1_epi16(113));
    r = _mm_add_epi16(y, _mm_srai_epi16(_mm_add_epi16(r, round), 6));
    g = _mm_sub_epi16(y, _mm_srai_epi16(_mm_add_epi16(g, round), 6));
    b = _mm_add_epi16(y, _mm_srai_epi16(_mm_add_epi16(b, round), 6));
    __m128i r8 = _mm_packus_epi16(r, r), g8 = _mm_packus_epi16(g, g);
    __m128i b8 = _mm_packus_epi16(b, b), a8 = _mm_set1_epi8(char(0xFF));
    __m128i rg = _mm_unpacklo_epi8(r8, g8), ba = _mm_unpacklo_epi8(b8, a8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
}

} // namespace

void ZJpegYCbCrRowToRgba(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba,
                         int32_t width, bool chromaHalved) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i cbv = chromaHalved ? Load4Doubled(cb + x / 2) : Load8(cb + x);
        __m128i crv = chromaHalved ? Load4Doubled(cr + x / 2) : Load8(cr + x);
        EightPixels(Load8(y + x), cbv, crv, rgba + 4 * x);
    }
    for (; x < width; x++) {
        int32_t c = chromaHalved ? x / 2 : x;
        OnePixel(y[x], cb[c], cr[c], rgba + 4 * x);
    }
}
