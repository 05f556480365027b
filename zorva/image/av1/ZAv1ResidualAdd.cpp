// The residual's addition with clamping (a whole block or one constant), and
// the row pass's rounding.
// SSE2 is part of every x86-64 processor, so its path needs no run-time
// choice; the plain path serves other processors and the tests.
#include "ZAv1ResidualAdd.h"

#include "ZAv1Math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Adds a residual block or a single constant to 16-bit samples, clamping to 0..maxSample, and
// rounds and clamps rows of 32-bit values. The plain versions take any width, while the SSE2 ones
// work in groups of 4 or 8 and so restrict it. Residual rows lie 64 entries apart whatever the
// block's width, and flips mirror the residual rather than the destination. Without SSE2 the
// general entry points forward to the plain versions.
void ZAv1AddResidualPlain(uint16_t* dst, int64_t stride, const int32_t* res, int w, int h,
                          bool flipRows, bool flipCols, int32_t maxSample) {
    for (int i = 0; i < h; i++) {
        const int32_t* r = res + (flipRows ? h - 1 - i : i) * 64;
        uint16_t* row = dst + i * stride;
        for (int j = 0; j < w; j++) {
            int64_t v = int64_t(row[j]) + r[flipCols ? w - 1 - j : j];
            row[j] = uint16_t(v < 0 ? 0 : v > maxSample ? maxSample : v);
        }
    }
}

void ZAv1AddConstantPlain(uint16_t* dst, int64_t stride, int32_t value, int w, int h,
                          int32_t maxSample) {
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++) {
            int64_t v = int64_t(dst[i * stride + j]) + value;
            dst[i * stride + j] = uint16_t(v < 0 ? 0 : v > maxSample ? maxSample : v);
        }
}

// Rounds first, then clamps to a signed range of clampBits bits: 16 gives -32768..32767. clampBits
// must be 1 to 31 for the limits to fit an int.
void ZAv1RoundClampRowPlain(const int32_t* in, int w, int shift, int clampBits, int32_t* out) {
    int32_t lo = -(1 << (clampBits - 1)), hi = (1 << (clampBits - 1)) - 1;
    for (int j = 0; j < w; j++)
        out[j] = ZAv1Clip3(lo, hi, ZAv1Round2(in[j], shift));
}

#if defined(__SSE2__)

namespace {

// Four residual values saturated to 16 bits: a saturated value added to a
// sample of at most 12 bits still clamps to the same end of the range.
__m128i Packed4(const int32_t* r) {
    // Both halves get the same four values; the 4-wide caller stores only the low half.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    return _mm_packs_epi32(v, v);
}

__m128i Packed8(const int32_t* r) {
    return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 4)));
}

// Signed 16-bit min and max exist in SSE2, and samples of at most 12 bits are never negative in
// that form. 4000 plus 32767 saturates at 32767, then drops to a maxSample of 4095.
__m128i AddClamped(__m128i samples, __m128i residual, __m128i maxSample) {
    __m128i sum = _mm_adds_epi16(samples, residual);
    return _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), maxSample);
}

// Width 4 loads and stores 64 bits so the samples to its right stay untouched. Other widths must
// be multiples of 8, or the last store would run past the block.
void AddRow(uint16_t* row, const int32_t* r, int w, __m128i maxSample) {
    if (w == 4) {
        __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), AddClamped(s, Packed4(r), maxSample));
        return;
    }
    for (int j = 0; j < w; j += 8) {
        __m128i* p = reinterpret_cast<__m128i*>(row + j);
        _mm_storeu_si128(p, AddClamped(_mm_loadu_si128(p), Packed8(r + j), maxSample));
    }
}

} // namespace

void ZAv1AddResidual(uint16_t* dst, int64_t stride, const int32_t* res, int w, int h, bool flipRows,
                     bool flipCols, int32_t maxSample) {
    // Reversed columns would need the lanes reversed, so this case takes the plain path.
    if (flipCols) return ZAv1AddResidualPlain(dst, stride, res, w, h, flipRows, true, maxSample);
    __m128i top = _mm_set1_epi16(int16_t(maxSample));
    // A row flip only changes which residual row is read: with h 8, row 0 takes residual row 7, at
    // entry 448.
    for (int i = 0; i < h; i++)
        AddRow(dst + i * stride, res + (flipRows ? h - 1 - i : i) * 64, w, top);
}

void ZAv1AddConstant(uint16_t* dst, int64_t stride, int32_t value, int w, int h,
                     int32_t maxSample) {
    // Saturating before the cast keeps the sign: 40000 would otherwise wrap to -25536 and darken
    // the block instead of brightening it.
    int32_t v = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
    __m128i add = _mm_set1_epi16(int16_t(v)), top = _mm_set1_epi16(int16_t(maxSample));
    for (int i = 0; i < h; i++) {
        uint16_t* row = dst + i * stride;
        if (w == 4) {
            __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row), AddClamped(s, add, top));
            continue;
        }
        for (int j = 0; j < w; j += 8) {
            __m128i* p = reinterpret_cast<__m128i*>(row + j);
            _mm_storeu_si128(p, AddClamped(_mm_loadu_si128(p), add, top));
        }
    }
}

// Reads and writes four values at a time, so both rows need room for w rounded up to a multiple of
// 4. Each group is loaded before it is stored, so in and out may be the same row.
void ZAv1RoundClampRow(const int32_t* in, int w, int shift, int clampBits, int32_t* out) {
    // Shift 0 needs its own case because 1 << -1 is undefined. With shift 2 the bias is 2, so 5
    // gives 1 and 6 gives 2.
    __m128i bias = _mm_set1_epi32(shift ? 1 << (shift - 1) : 0);
    __m128i count = _mm_cvtsi32_si128(shift);
    __m128i lo = _mm_set1_epi32(-(1 << (clampBits - 1)));
    __m128i hi = _mm_set1_epi32((1 << (clampBits - 1)) - 1);
    for (int j = 0; j < w; j += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
        v = _mm_sra_epi32(_mm_add_epi32(v, bias), count);
        // SSE2 has no 32-bit min or max, so compare masks choose between the limit and the value.
        __m128i under = _mm_cmplt_epi32(v, lo), over = _mm_cmpgt_epi32(v, hi);
        v = _mm_or_si128(_mm_and_si128(under, lo), _mm_andnot_si128(under, v));
        v = _mm_or_si128(_mm_and_si128(over, hi), _mm_andnot_si128(over, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), v);
    }
}

#else

// The forwarding versions keep the same signatures, so callers need not know which path was built.
void ZAv1AddConstant(uint16_t* dst, int64_t stride, int32_t value, int w, int h,
                     int32_t maxSample) {
    ZAv1AddConstantPlain(dst, stride, value, w, h, maxSample);
}

void ZAv1RoundClampRow(const int32_t* in, int w, int shift, int clampBits, int32_t* out) {
    ZAv1RoundClampRowPlain(in, w, shift, clampBits, out);
}

void ZAv1AddResidual(uint16_t* dst, int64_t stride, const int32_t* res, int w, int h, bool flipRows,
                     bool flipCols, int32_t maxSample) {
    ZAv1AddResidualPlain(dst, stride, res, w, h, flipRows, flipCols, maxSample);
}

#endif
