// The conversions write four output bytes per input pixel into fresh memory,
// so they are bound by stores: both write 8 or 16 bytes at a time.
#include "ZPngExpand.h"
#include "ZPngFile.h"
#include "ZSysCpu.h"

#include <cstring>
#include <immintrin.h>

namespace {

// Four-byte loads over three-byte pixels; the last pixel on its own, so no
// load passes the end of the rows.
void RgbPlain(const uint8_t* in, uint8_t* out, int64_t pixels) {
    for (int64_t i = 0; i + 1 < pixels; i++, in += 3, out += 4) {
        uint32_t v;
        memcpy(&v, in, 4);
        v |= 0xFF000000u;
        memcpy(out, &v, 4);
    }
    if (pixels > 0) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
    }
}

// Sixteen pixels per step from four 16-byte loads 12 bytes apart; the last
// load reaches 4 bytes past the 48 consumed, so 2 pixels are kept back.
__attribute__((target("ssse3"))) int64_t RgbSsse3(const uint8_t* in, uint8_t* out, int64_t pixels) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    int64_t i = 0;
    for (; i + 18 <= pixels; i += 16, in += 48, out += 64) {
        for (int k = 0; k < 4; k++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k));
            v = _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v);
        }
    }
    return i;
}

} // namespace

void ZPngRgbToRgba(const uint8_t* in, uint8_t* out, int64_t pixels) {
    int64_t done = 0;
    if (ZSysCpuHasX86Feature(kZSysX86Ssse3)) done = RgbSsse3(in, out, pixels);
    RgbPlain(in + 3 * done, out + 4 * done, pixels - done);
}

// Two table words per 8-byte store.
void ZPngIndexToRgba(const uint8_t* in, const uint32_t* table, uint8_t* out, int64_t pixels) {
    int64_t i = 0;
    for (; i + 8 <= pixels; i += 8, out += 32) {
        uint64_t idx;
        memcpy(&idx, in + i, 8);
        for (int k = 0; k < 4; k++, idx >>= 16) {
            uint64_t two = table[idx & 0xff] | uint64_t(table[(idx >> 8) & 0xff]) << 32;
            memcpy(out + 8 * k, &two, 8);
        }
    }
    for (; i < pixels; i++, out += 4)
        memcpy(out, &table[in[i]], 4);
}

void ZPngGreyToRgba(const uint8_t* in, uint8_t* out, int64_t pixels) {
    for (int64_t i = 0; i < pixels; i++, out += 4) {
        uint32_t v = in[i] * 0x010101u | 0xFF000000u;
        memcpy(out, &v, 4);
    }
}

void ZPngExpandRows(uint8_t colourType, const uint8_t* rows, int64_t pixels, const uint32_t* table,
                    uint8_t* out) {
    if (colourType == kZPngRgb)
        ZPngRgbToRgba(rows, out, pixels);
    else if (colourType == kZPngGrey)
        ZPngGreyToRgba(rows, out, pixels);
    else
        ZPngIndexToRgba(rows, table, out, pixels);
}
