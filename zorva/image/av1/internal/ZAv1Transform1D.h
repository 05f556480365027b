// The one-dimensional inverse transforms of the residual, in place on an
// array T of 2^n signed 32-bit values. Every value a butterfly or Hadamard
// step stores, and each ADST4 output, is clamped to the signed r-bit range;
// products are formed in 64 bits. The transforms never reverse their output:
// flips are applied when the residual is added.
#pragma once

#include "generated/ZAv1ReconTables.h"

#include <cstdint>

// cos128(angle) = 4096 cos(angle pi / 128) rounded, for any integer angle.
inline int32_t ZAv1Cos128(int32_t angle) {
    int32_t a = angle & 255;
    if (a <= 64) return Cos128_Lookup[a];
    if (a <= 128) return -int32_t(Cos128_Lookup[128 - a]);
    if (a <= 192) return -int32_t(Cos128_Lookup[a - 128]);
    return Cos128_Lookup[256 - a];
}
inline int32_t ZAv1Sin128(int32_t angle) {
    return ZAv1Cos128(angle - 64);
}

// v clamped to the signed r-bit range.
inline int32_t ZAv1ClampBits(int64_t v, int r) {
    int64_t lo = -(int64_t(1) << (r - 1));
    int64_t hi = (int64_t(1) << (r - 1)) - 1;
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// The butterfly rotation B(a, b, angle, flip, r) and the Hadamard rotation
// H(a, b, flip, r); inline, as the transforms are the decoder's hot path.
inline void ZAv1Butterfly(int32_t* T, int a, int b, int32_t angle, bool flip, int r) {
    int64_t c = ZAv1Cos128(angle), s = ZAv1Sin128(angle);
    int64_t x = int64_t(T[a]) * c - int64_t(T[b]) * s;
    int64_t y = int64_t(T[a]) * s + int64_t(T[b]) * c;
    int32_t tx = ZAv1ClampBits((x + 2048) >> 12, r);
    int32_t ty = ZAv1ClampBits((y + 2048) >> 12, r);
    T[a] = flip ? ty : tx;
    T[b] = flip ? tx : ty;
}
inline void ZAv1Hadamard(int32_t* T, int a, int b, bool flip, int r) {
    int first = flip ? b : a, second = flip ? a : b;
    int64_t x = T[first], y = T[second];
    T[first] = ZAv1ClampBits(x + y, r);
    T[second] = ZAv1ClampBits(x - y, r);
}
void ZAv1AdstInPermute(int32_t* T, int n);
void ZAv1AdstOutPermute(int32_t* T, int n);

// n = 2..6 (4 to 64 points).
void ZAv1InverseDct(int32_t* T, int n, int r);
// The inverse DCT of the w columns of a 2^n-row block at row stride 64, in
// place; the same results as ZAv1InverseDct on each column, for r <= 18,
// each output then rounded by Round2(value, shift). Rows from liveRows on
// must hold zeros; fewer live rows take shorter forms.
void ZAv1InverseDctColumns(int32_t* rows, int n, int w, int r, int shift = 0, int liveRows = 64);
// Where a column pass adds its output: the block's first sample in the
// plane, the plane's row stride and the largest sample value.
struct ZAv1PlaneAdd {
    uint16_t* dst;
    int64_t stride;
    int32_t maxSample;
};
// ZAv1InverseDctColumns with r = 16 and shift >= 1, its outputs added into
// the plane and clamped to 0..maxSample instead of stored (rows is left
// undefined): the samples ZAv1InverseDctColumns and ZAv1AddResidual give.
// False, with nothing done, for w not a multiple of 8 or without SSE2.
bool ZAv1InverseDctColumnsAdd(int32_t* rows, int n, int w, int shift, const ZAv1PlaneAdd& add,
                              int liveRows = 64);
// The inverse DCT of `count` (at most 8) rows of 2^n values at row stride 64,
// in place, with r = 16: the same results as ZAv1InverseDct on each row.
void ZAv1InverseDctRows16(int32_t* rows, int n, int count);
// n = 2..4; T is left unchanged for larger n (never selected there).
void ZAv1InverseAdst(int32_t* T, int n, int r);
// n = 2..5 scale; n = 6 leaves T unchanged. Not clamped.
void ZAv1InverseIdentity(int32_t* T, int n);
// The 4-point Walsh-Hadamard transform of lossless blocks.
void ZAv1InverseWht(int32_t* T, int shift);
