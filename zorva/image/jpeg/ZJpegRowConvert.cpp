/*
 * Converts rows of Y, Cb and Cr samples to RGBA. Vector takes 16 pixels a step as far as whole
 * steps fit, and Rest finishes the row pixel by pixel from the index Vector returns. Both paths
 * must keep the same constants, rounding and saturation, or a seam would show where they meet. A
 * row pair shares the chroma terms in the vector part only.
 */
#include "ZJpegRowConvert.h"

#include <emmintrin.h>

namespace {

inline uint8_t Saturate(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// For y = 100, cb = 128, cr = 200, cr becomes 72: R = 100 + (6512 >> 6) = 201, G = 100 - (3344 >>
// 6) = 48, B = 100.
void OnePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* out) {
    cb -= 128;
    cr -= 128;
    out[0] = Saturate(y + ((90 * cr + 32) >> 6));
    out[1] = Saturate(y - ((22 * cb + 46 * cr + 32) >> 6));
    out[2] = Saturate(y + ((113 * cb + 32) >> 6));
    out[3] = 255;
}

// What chroma adds to (R, B) and takes from (G) the luma of eight pixels.
struct Terms {
    __m128i r, g, b;
};

// Reads exactly eight bytes, so the last step does not run past the chroma row.
inline __m128i Load8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
}

// From eight Cb and eight Cr samples, zero-extended to 16 bits.
inline Terms ChromaTerms(__m128i cb, __m128i cr) {
    const __m128i centre = _mm_set1_epi16(128), round = _mm_set1_epi16(32);
    cb = _mm_sub_epi16(cb, centre);
    cr = _mm_sub_epi16(cr, centre);
    // The low 16 bits are the whole product: the largest magnitude is 113 * 128 = 14464, and the
    // sum for G stays within 68 * 128 = 8704.
    __m128i r = _mm_mullo_epi16(cr, _mm_set1_epi16(90));
    __m128i g = _mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(22)),
                              _mm_mullo_epi16(cr, _mm_set1_epi16(46)));
    __m128i b = _mm_mullo_epi16(cb, _mm_set1_epi16(113));
    // The arithmetic shift rounds negative terms down, as >> does in OnePixel.
    return {_mm_srai_epi16(_mm_add_epi16(r, round), 6), _mm_srai_epi16(_mm_add_epi16(g, round), 6),
            _mm_srai_epi16(_mm_add_epi16(b, round), 6)};
}

// Each term twice: pixels 0..7 (lo) and 8..15 (hi) of a halved row.
inline void Doubled(const Terms& t, Terms* lo, Terms* hi) {
    *lo = {_mm_unpacklo_epi16(t.r, t.r), _mm_unpacklo_epi16(t.g, t.g),
           _mm_unpacklo_epi16(t.b, t.b)};
    *hi = {_mm_unpackhi_epi16(t.r, t.r), _mm_unpackhi_epi16(t.g, t.g),
           _mm_unpackhi_epi16(t.b, t.b)};
}

// 16 R, G, B bytes and A = 255 interleaved into 64 bytes.
inline void StoreRgba(__m128i r8, __m128i g8, __m128i b8, uint8_t* out) {
    const __m128i a8 = _mm_set1_epi8(char(0xFF));
    // Bytes pair up as RG and BA first; interleaving those pairs as 16-bit units then gives R, G,
    // B, A in memory order.
    __m128i rgLo = _mm_unpacklo_epi8(r8, g8), rgHi = _mm_unpackhi_epi8(r8, g8);
    __m128i baLo = _mm_unpacklo_epi8(b8, a8), baHi = _mm_unpackhi_epi8(b8, a8);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(rgLo, baLo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rgLo, baLo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rgHi, baHi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rgHi, baHi));
}

// Sixteen pixels of luma with the terms of pixels 0..7 and 8..15.
inline void SixteenPixels(const uint8_t* y, const Terms& lo, const Terms& hi, uint8_t* out) {
    __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i yLo = _mm_unpacklo_epi8(y8, _mm_setzero_si128());
    __m128i yHi = _mm_unpackhi_epi8(y8, _mm_setzero_si128());
    // Packing with unsigned saturation clamps to 0..255 just as Saturate does; the sums lie far
    // inside the signed 16-bit range.
    __m128i r = _mm_packus_epi16(_mm_add_epi16(yLo, lo.r), _mm_add_epi16(yHi, hi.r));
    __m128i g = _mm_packus_epi16(_mm_sub_epi16(yLo, lo.g), _mm_sub_epi16(yHi, hi.g));
    __m128i b = _mm_packus_epi16(_mm_add_epi16(yLo, lo.b), _mm_add_epi16(yHi, hi.b));
    StoreRgba(r, g, b, out);
}

// One or two rows (y[1] null for one) over the same chroma: 16 pixels a
// step; returns the first pixel not converted.
int32_t Vector(const uint8_t* const y[2], const uint8_t* cb, const uint8_t* cr,
               uint8_t* const out[2], int32_t width, bool halved) {
    int32_t rows = y[1] ? 2 : 1, x = 0;
    // Stops before a step would pass the width: 35 pixels give x = 32 and leave three to Rest, and
    // fewer than 16 leave them all.
    for (; x + 16 <= width; x += 16) {
        Terms lo, hi;
        if (halved) {
            // x is a multiple of 16, so x / 2 steps by eight and one load of each chroma row
            // serves all sixteen pixels.
            Doubled(ChromaTerms(Load8(cb + x / 2), Load8(cr + x / 2)), &lo, &hi);
        } else {
            lo = ChromaTerms(Load8(cb + x), Load8(cr + x));
            hi = ChromaTerms(Load8(cb + x + 8), Load8(cr + x + 8));
        }
        // The terms are ready before this loop, so a second row costs only its luma work.
        for (int32_t i = 0; i < rows; i++)
            SixteenPixels(y[i] + x, lo, hi, out[i] + 4 * x);
    }
    return x;
}

void Rest(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba, int32_t x,
          int32_t width, bool halved) {
    for (; x < width; x++) {
        // Pixels 32 and 33 share sample 16. With an odd width the last pixel has a sample to
        // itself, so a halved chroma row needs (width + 1) / 2 samples.
        int32_t c = halved ? x / 2 : x;
        OnePixel(y[x], cb[c], cr[c], rgba + 4 * x);
    }
}

} // namespace

void ZJpegYCbCrRowToRgba(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba,
                         int32_t width, bool chromaHalved) {
    // The null second row tells Vector to convert just one.
    const uint8_t* rows[2] = {y, nullptr};
    uint8_t* outs[2] = {rgba, nullptr};
    int32_t x = Vector(rows, cb, cr, outs, width, chromaHalved);
    Rest(y, cb, cr, rgba, x, width, chromaHalved);
}

void ZJpegYCbCrRowPairToRgba(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                             const uint8_t* cr, uint8_t* rgba0, uint8_t* rgba1, int32_t width,
                             bool chromaHalved) {
    const uint8_t* rows[2] = {y0, y1};
    uint8_t* outs[2] = {rgba0, rgba1};
    // Both rows stop at the same x, so one index serves both calls of Rest. Those read y1 without
    // a null test, so it must be a real row here.
    int32_t x = Vector(rows, cb, cr, outs, width, chromaHalved);
    Rest(y0, cb, cr, rgba0, x, width, chromaHalved);
    Rest(y1, cb, cr, rgba1, x, width, chromaHalved);
}
