// BT.601 limited-range YUV to RGBA with point-sampled chroma. Whole groups
// of 8 pixels use 13-bit weights, the pixels after the last group 16-bit
// weights; both are part of the output. With AVX2, two groups go at once.
#include "ZSysCpu.h"
#include "ZVp8Frame.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

uint8_t Clamp255(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Convert13(int32_t y, int32_t u, int32_t v, uint8_t* out) {
    int32_t l = 9536 * (y - 16);
    out[0] = Clamp255((l + 13074 * (v - 128) + 4096) >> 13);
    out[1] = Clamp255((l - 3203 * (u - 128) - 6660 * (v - 128) + 4096) >> 13);
    out[2] = Clamp255((l + 16532 * (u - 128) + 4096) >> 13);
    out[3] = 255;
}

void Convert16(int32_t y, int32_t u, int32_t v, uint8_t* out) {
    int32_t l = 76284 * y;
    out[0] = Clamp255((l + 104595 * v - 14575936) >> 16);
    out[1] = Clamp255((l - 25624 * u - 53281 * v + 8912064) >> 16);
    out[2] = Clamp255((l + 132252 * u - 18116032) >> 16);
    out[3] = 255;
}

#if defined(__SSE2__)
// Chroma samples at x >> 1 for 8 pixels, as 16-bit values minus 128.
__m128i Chroma8(const uint8_t* c) {
    int32_t four;
    memcpy(&four, c, 4);
    __m128i b = _mm_cvtsi32_si128(four);
    b = _mm_unpacklo_epi8(b, b);
    return _mm_sub_epi16(_mm_unpacklo_epi8(b, _mm_setzero_si128()), _mm_set1_epi16(128));
}

// a * wa + b * wb for 8 lanes, as two halves of 32-bit sums.
struct Sums {
    __m128i lo, hi;
};

Sums MulAdd(__m128i a, __m128i b, int16_t wa, int16_t wb) {
    __m128i w = _mm_set_epi16(wb, wa, wb, wa, wb, wa, wb, wa);
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w),
            _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w)};
}

// (sum + 4096) >> 13, clamped to bytes, in the low 8 bytes.
__m128i ToBytes(Sums s) {
    __m128i round = _mm_set1_epi32(4096);
    __m128i lo = _mm_srai_epi32(_mm_add_epi32(s.lo, round), 13);
    __m128i hi = _mm_srai_epi32(_mm_add_epi32(s.hi, round), 13);
    return _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128());
}

// One group of 8 pixels, with the same arithmetic as Convert13.
void Convert8(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
    __m128i zero = _mm_setzero_si128();
    __m128i y16 =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero),
                      _mm_set1_epi16(16));
    __m128i u16 = Chroma8(u), v16 = Chroma8(v);
    Sums g = MulAdd(y16, u16, 9536, -3203), gv = MulAdd(v16, zero, -6660, 0);
    g.lo = _mm_add_epi32(g.lo, gv.lo);
    g.hi = _mm_add_epi32(g.hi, gv.hi);
    __m128i rg = _mm_unpacklo_epi8(ToBytes(MulAdd(y16, v16, 9536, 13074)), ToBytes(g));
    __m128i ba = _mm_unpacklo_epi8(ToBytes(MulAdd(y16, u16, 9536, 16532)), _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
}

#define ZVP8_AVX2 __attribute__((target("avx2")))

// The AVX2 counterparts work within 128-bit halves: pixels 0-3 and 8-11 in
// the low unpacks, 4-7 and 12-15 in the high ones, which the packs undo.
ZVP8_AVX2 inline __m256i Widen16(__m128i bytes) {
    return _mm256_cvtepu8_epi16(bytes);
}

// Chroma samples at x >> 1 for 16 pixels, as 16-bit values minus 128.
ZVP8_AVX2 inline __m256i Chroma16(const uint8_t* c) {
    __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    return _mm256_sub_epi16(Widen16(_mm_unpacklo_epi8(b, b)), _mm256_set1_epi16(128));
}

struct Sums16 {
    __m256i lo, hi;
};

ZVP8_AVX2 inline Sums16 MulAdd16(__m256i a, __m256i b, int16_t wa, int16_t wb) {
    __m256i w = _mm256_set1_epi32(int32_t(uint16_t(wa)) | int32_t(uint32_t(uint16_t(wb)) << 16));
    return {_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w)};
}

// (sum + 4096) >> 13 clamped to bytes: pixels 0-7 in the low half's low 8
// bytes, 8-15 in the high half's.
ZVP8_AVX2 inline __m256i ToBytes16(Sums16 s) {
    __m256i round = _mm256_set1_epi32(4096);
    __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(s.lo, round), 13);
    __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(s.hi, round), 13);
    return _mm256_packus_epi16(_mm256_packs_epi32(lo, hi), _mm256_setzero_si256());
}

// Two groups of 8 pixels, with the same arithmetic as Convert8.
ZVP8_AVX2 void Convert16Avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
    __m256i zero = _mm256_setzero_si256();
    __m256i y16 = _mm256_sub_epi16(Widen16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))),
                                   _mm256_set1_epi16(16));
    __m256i u16 = Chroma16(u), v16 = Chroma16(v);
    Sums16 g = MulAdd16(y16, u16, 9536, -3203), gv = MulAdd16(v16, zero, -6660, 0);
    g.lo = _mm256_add_epi32(g.lo, gv.lo);
    g.hi = _mm256_add_epi32(g.hi, gv.hi);
    __m256i rg = _mm256_unpacklo_epi8(ToBytes16(MulAdd16(y16, v16, 9536, 13074)), ToBytes16(g));
    __m256i ba =
        _mm256_unpacklo_epi8(ToBytes16(MulAdd16(y16, u16, 9536, 16532)), _mm256_set1_epi8(-1));
    // lo: pixels 0-3 | 8-11, hi: 4-7 | 12-15.
    __m256i lo = _mm256_unpacklo_epi16(rg, ba), hi = _mm256_unpackhi_epi16(rg, ba);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
}

ZVP8_AVX2 int32_t ConvertPairsAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                   int32_t width, uint8_t* out) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16)
        Convert16Avx2(y + x, u + (x >> 1), v + (x >> 1), out + 4 * x);
    return x;
}
#endif

void ConvertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width, uint8_t* out,
                bool avx2) {
    int32_t grouped = width & ~7;
    int32_t x = 0;
#if defined(__SSE2__)
    if (avx2) x = ConvertPairsAvx2(y, u, v, grouped, out);
    out += 4 * x;
    for (; x < grouped; x += 8, out += 32)
        Convert8(y + x, u + (x >> 1), v + (x >> 1), out);
#endif
    for (; x < grouped; x++, out += 4)
        Convert13(y[x], u[x >> 1], v[x >> 1], out);
    for (; x < width; x++, out += 4)
        Convert16(y[x], u[x >> 1], v[x >> 1], out);
}

} // namespace

void ZVp8ConvertRows(const ZVp8Frame& f, int32_t first, int32_t end, uint8_t* out) {
    int32_t w = f.header.width;
    bool avx2 = ZSysCpuHasX86Feature(kZSysX86Avx2);
    for (int32_t row = first; row < end; row++) {
        int32_t uvRow = (row >> 1) * f.uvStride;
        ConvertRow(f.y + row * f.yStride, f.u + uvRow, f.v + uvRow, w, out + int64_t(row) * w * 4,
                   avx2);
    }
}

void ZVp8ConvertToRgba(const ZVp8Frame& f, uint8_t* out) {
    ZVp8ConvertRows(f, 0, f.header.height, out);
}
