// The one-dimensional inverse transforms of the residual, in place on an
// array T of 2^n signed 32-bit values. Every value a butterfly or Hadamard
// step stores, and each ADST4 output, is clamped to the signed r-bit range;
// products are formed in 64 bits. The transforms never reverse their output:
// flips are applied when the residual is added.
#pragma once

#include <cstdint>

// cos128(angle) = 4096 cos(angle pi / 128) rounded, for any integer angle.
int32_t ZAv1Cos128(int32_t angle);
int32_t ZAv1Sin128(int32_t angle);

// v clamped to the signed r-bit range.
int32_t ZAv1ClampBits(int64_t v, int r);
// The butterfly rotation B(a, b, angle, flip, r) and the Hadamard rotation
// H(a, b, flip, r).
void ZAv1Butterfly(int32_t* T, int a, int b, int32_t angle, bool flip, int r);
void ZAv1Hadamard(int32_t* T, int a, int b, bool flip, int r);
void ZAv1AdstInPermute(int32_t* T, int n);
void ZAv1AdstOutPermute(int32_t* T, int n);

// n = 2..6 (4 to 64 points).
void ZAv1InverseDct(int32_t* T, int n, int r);
// n = 2..4; T is left unchanged for larger n (never selected there).
void ZAv1InverseAdst(int32_t* T, int n, int r);
// n = 2..5 scale; n = 6 leaves T unchanged. Not clamped.
void ZAv1InverseIdentity(int32_t* T, int n);
// The 4-point Walsh-Hadamard transform of lossless blocks.
void ZAv1InverseWht(int32_t* T, int shift);
