// The two inner steps of the self-guided box filter, in a plain form and a
// vector form chosen once for the processor.
#pragma once

#include <cstdint>

struct ZAv1LrPiece;

// Rows of A and B cover columns -1..w of the piece at this stride.
constexpr int kZAv1BoxSpan = 64 + 2;

// The constants of one radius and strength.
struct ZAv1BoxParams {
    int r, n, shift;
    uint32_t scale;
    int32_t oneOverN;
};

// A and B of `count` positions from their windows' sums of squares and
// sums (at most 2^31 and 2^17).
using ZAv1BoxValuesFn = void (*)(const ZAv1BoxParams& p, const int32_t* squares,
                                 const int32_t* sums, int count, int32_t* A, int32_t* B);
// Output row i of a pass: F[0..w) from the rows of A and B around it (at
// a and b, row i's column 0) and the source samples of row i; `bits` is
// the final rounding.
using ZAv1BoxRowFn = void (*)(int pass, const int32_t* a, const int32_t* b, const uint16_t* src,
                              int w, int bits, int32_t* F);

struct ZAv1BoxKernels {
    ZAv1BoxValuesFn values;
    ZAv1BoxRowFn row;
};

void ZAv1BoxValuesPlain(const ZAv1BoxParams& p, const int32_t* squares, const int32_t* sums,
                        int count, int32_t* A, int32_t* B);
void ZAv1BoxRowPlain(int pass, const int32_t* a, const int32_t* b, const uint16_t* src, int w,
                     int bits, int32_t* F);
#if defined(__x86_64__)
void ZAv1BoxValuesAvx2(const ZAv1BoxParams& p, const int32_t* squares, const int32_t* sums,
                       int count, int32_t* A, int32_t* B);
void ZAv1BoxRowAvx2(int pass, const int32_t* a, const int32_t* b, const uint16_t* src, int w,
                    int bits, int32_t* F);
#endif
// a2 by z for z = 0..255 (z beyond 255 gives the last entry).
const int32_t* ZAv1BoxOneByZ();
const ZAv1BoxKernels& ZAv1ChooseBoxKernels();
// One pass of the box filter with the given kernels (ZAv1BoxFilter takes
// the chosen ones).
void ZAv1BoxFilterWith(const ZAv1BoxKernels& kernels, const ZAv1LrPiece& piece, int set, int pass,
                       int32_t* F);
