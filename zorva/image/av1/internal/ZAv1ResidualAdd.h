// Adding a transform block's residual into its plane, and the roundings of
// the row and column passes, with a plain path and an SSE2 path of the same results.
#pragma once

#include <cstdint>

// dst[i][j] = clamp(dst[i][j] + res[i'][j'], 0, maxSample) over a w x h
// block (w and h 4..64); res has row stride 64; i' = h - 1 - i when flipRows,
// j' = w - 1 - j when flipCols. Residual values may be any int32.
void ZAv1AddResidual(uint16_t* dst, int64_t stride, const int32_t* res, int w, int h, bool flipRows,
                     bool flipCols, int32_t maxSample);
void ZAv1AddResidualPlain(uint16_t* dst, int64_t stride, const int32_t* res, int w, int h,
                          bool flipRows, bool flipCols, int32_t maxSample);

// rows[i][j] = Round2(rows[i][j], shift) over w x h values at row stride 64
// (w a multiple of 4; values within 30 bits so the rounding cannot overflow).
void ZAv1RoundResidual(int32_t* rows, int w, int h, int shift);
void ZAv1RoundResidualPlain(int32_t* rows, int w, int h, int shift);

// out[j] = the row pass's output: Round2(in[j], shift) clamped to the signed
// clampBits range (16..20), for j < w (w a multiple of 4; |in| < 2^30).
void ZAv1RoundClampRow(const int32_t* in, int w, int shift, int clampBits, int32_t* out);
void ZAv1RoundClampRowPlain(const int32_t* in, int w, int shift, int clampBits, int32_t* out);
