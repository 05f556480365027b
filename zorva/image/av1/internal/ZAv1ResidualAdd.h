// Adding a transform block's residual into its plane, and the rounding of
// the row pass, each with a plain path and an SSE2 path of the same results.
#pragma once

#include <cstdint>

// dst[i][j] = clamp(dst[i][j] + res[i'][j'], 0, maxSample) over a w x h
// block (w and h 4..64); res has row stride 64; i' = h - 1 - i when flipRows,
// j' = w - 1 - j when flipCols. Residual values may be any int32.
void ZAv1AddResidual(uint16_t* dst, int64_t stride, const int32_t* res, int w, int h, bool flipRows,
                     bool flipCols, int32_t maxSample);
void ZAv1AddResidualPlain(uint16_t* dst, int64_t stride, const int32_t* res, int w, int h,
                          bool flipRows, bool flipCols, int32_t maxSample);

// The same addition for a residual of `value` at every position.
void ZAv1AddConstant(uint16_t* dst, int64_t stride, int32_t value, int w, int h, int32_t maxSample);
void ZAv1AddConstantPlain(uint16_t* dst, int64_t stride, int32_t value, int w, int h,
                          int32_t maxSample);

// out[j] = the row pass's output: Round2(in[j], shift) clamped to the signed
// clampBits range (16..20), for j < w (w a multiple of 4; |in| < 2^30).
void ZAv1RoundClampRow(const int32_t* in, int w, int shift, int clampBits, int32_t* out);
void ZAv1RoundClampRowPlain(const int32_t* in, int w, int shift, int clampBits, int32_t* out);
