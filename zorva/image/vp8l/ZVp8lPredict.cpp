// The fourteen predictors of the lossless bitstream, one pixel at a time and
// over runs of pixels that share a mode. Modes that do not use the left
// pixel take four pixels at a time.
#include "ZVp8lPixel.h"
#include "ZVp8lPredictors.h"
#include "ZVp8lTransform.h"

#include <emmintrin.h>

namespace {

constexpr uint32_t kBlack = 0xff000000u;

__m128i Load4(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Byte averages rounded down, as ZVp8lAverage2.
__m128i Average4(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Modes that read only the row above: row[x] += prediction for x in
// [x, end), four at a time, then the rest.
template <int32_t Mode>
void RunFromAbove(uint32_t* row, const uint32_t* top, int32_t x, int32_t end) {
    for (; x + 4 <= end; x += 4) {
        __m128i p = _mm_setzero_si128();
        if constexpr (Mode == 2) p = Load4(top + x);
        if constexpr (Mode == 3) p = Load4(top + x + 1);
        if constexpr (Mode == 4) p = Load4(top + x - 1);
        if constexpr (Mode == 8) p = Average4(Load4(top + x - 1), Load4(top + x));
        if constexpr (Mode == 9) p = Average4(Load4(top + x), Load4(top + x + 1));
        if constexpr (Mode == 0) p = _mm_set1_epi32(int32_t(kBlack));
        __m128i* at = reinterpret_cast<__m128i*>(row + x);
        _mm_storeu_si128(at, _mm_add_epi8(_mm_loadu_si128(at), p));
    }
    for (; x < end; x++)
        row[x] =
            ZVp8lAddPixels(row[x], ZVp8lPredict(Mode, row[x - 1], top[x], top[x - 1], top[x + 1]));
}

// Mode 1, the left pixel: a running sum along the row, four pixels at a
// time as a prefix sum of bytes within the register.
void RunLeft(uint32_t* row, int32_t x, int32_t end) {
    __m128i left = _mm_set1_epi32(int32_t(row[x - 1]));
    for (; x + 4 <= end; x += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(row + x);
        __m128i v = _mm_loadu_si128(at);
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, left);
        _mm_storeu_si128(at, v);
        left = _mm_shuffle_epi32(v, 0xff);
    }
    for (; x < end; x++)
        row[x] = ZVp8lAddPixels(row[x], row[x - 1]);
}

// Modes that read the left pixel, which is the previous result.
template <int32_t Mode>
void RunFromLeft(uint32_t* row, const uint32_t* top, int32_t x, int32_t end) {
    uint32_t left = row[x - 1];
    for (; x < end; x++) {
        uint32_t t = top[x], p = 0;
        if constexpr (Mode == 5) p = ZVp8lAverage2(ZVp8lAverage2(left, top[x + 1]), t);
        if constexpr (Mode == 6) p = ZVp8lAverage2(left, top[x - 1]);
        if constexpr (Mode == 7) p = ZVp8lAverage2(left, t);
        if constexpr (Mode == 10)
            p = ZVp8lAverage2(ZVp8lAverage2(left, top[x - 1]), ZVp8lAverage2(t, top[x + 1]));
        if constexpr (Mode == 11) p = ZVp8lSelect(t, left, top[x - 1]);
        if constexpr (Mode == 12) p = ZVp8lClampAddSubtractFull(left, t, top[x - 1]);
        if constexpr (Mode == 13) p = ZVp8lClampAddSubtractHalf(ZVp8lAverage2(left, t), top[x - 1]);
        left = row[x] = ZVp8lAddPixels(row[x], p);
    }
}

// Pixels x..end-1 of a row below the first, all of one mode; end is at
// most width - 1, so the pixel above-right is always in the row above.
void Run(int32_t mode, uint32_t* row, const uint32_t* top, int32_t x, int32_t end) {
    switch (mode) {
    case 1:
        return RunLeft(row, x, end);
    case 2:
        return RunFromAbove<2>(row, top, x, end);
    case 3:
        return RunFromAbove<3>(row, top, x, end);
    case 4:
        return RunFromAbove<4>(row, top, x, end);
    case 5:
        return RunFromLeft<5>(row, top, x, end);
    case 6:
        return RunFromLeft<6>(row, top, x, end);
    case 7:
        return RunFromLeft<7>(row, top, x, end);
    case 8:
        return RunFromAbove<8>(row, top, x, end);
    case 9:
        return RunFromAbove<9>(row, top, x, end);
    case 10:
        return RunFromLeft<10>(row, top, x, end);
    case 11:
        return RunFromLeft<11>(row, top, x, end);
    case 12:
        return RunFromLeft<12>(row, top, x, end);
    case 13:
        return RunFromLeft<13>(row, top, x, end);
    default: // 0, 14 and 15
        return RunFromAbove<0>(row, top, x, end);
    }
}

} // namespace

uint32_t ZVp8lPredict(int32_t mode, uint32_t left, uint32_t top, uint32_t topLeft,
                      uint32_t topRight) {
    switch (mode) {
    case 1:
        return left;
    case 2:
        return top;
    case 3:
        return topRight;
    case 4:
        return topLeft;
    case 5:
        return ZVp8lAverage2(ZVp8lAverage2(left, topRight), top);
    case 6:
        return ZVp8lAverage2(left, topLeft);
    case 7:
        return ZVp8lAverage2(left, top);
    case 8:
        return ZVp8lAverage2(topLeft, top);
    case 9:
        return ZVp8lAverage2(top, topRight);
    case 10:
        return ZVp8lAverage2(ZVp8lAverage2(left, topLeft), ZVp8lAverage2(top, topRight));
    case 11:
        return ZVp8lSelect(top, left, topLeft);
    case 12:
        return ZVp8lClampAddSubtractFull(left, top, topLeft);
    case 13:
        return ZVp8lClampAddSubtractHalf(ZVp8lAverage2(left, top), topLeft);
    default:
        return kBlack; // 0, and 14 and 15
    }
}

void ZVp8lPredictRow(const ZVp8lTransform& t, int32_t y, uint32_t* row, const uint32_t* above) {
    int32_t w = t.width;
    if (y == 0) {
        // The first row: black for the first pixel, then the left one.
        row[0] = ZVp8lAddPixels(row[0], kBlack);
        RunLeft(row, 1, w);
        return;
    }
    // The first column takes the pixel above; the last one's above-right
    // is the first pixel of its own row, as in the flat picture.
    row[0] = ZVp8lAddPixels(row[0], above[0]);
    if (w == 1) return;
    const uint32_t* modes = t.data + int64_t(y >> t.sizeBits) * t.blockColumns;
    int32_t block = 1 << t.sizeBits;
    for (int32_t x = 1; x < w - 1;) {
        int32_t end = ((x >> t.sizeBits) + 1) * block;
        if (end > w - 1) end = w - 1;
        Run(int32_t(modes[x >> t.sizeBits] >> 8 & 15), row, above, x, end);
        x = end;
    }
    int32_t x = w - 1, mode = int32_t(modes[x >> t.sizeBits] >> 8 & 15);
    row[x] = ZVp8lAddPixels(row[x], ZVp8lPredict(mode, row[x - 1], above[x], above[x - 1], row[0]));
}
