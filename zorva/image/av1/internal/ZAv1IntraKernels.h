// The non-directional intra predictors and the straight directional ones,
// written into the block from its edges (values within the bit depth;
// above[-1] is the corner). Each has a plain twin giving the same samples,
// which other processors and the tests use.
#pragma once

#include "ZAv1IntraEdge.h"

// Every sample v.
void ZAv1IntraFill(const ZAv1IntraBlock& b, int32_t v);
void ZAv1IntraFillPlain(const ZAv1IntraBlock& b, int32_t v);
// Each row the above edge (V_PRED), or each row its left value (H_PRED).
void ZAv1IntraVertical(const ZAv1IntraBlock& b, const int32_t* above);
void ZAv1IntraVerticalPlain(const ZAv1IntraBlock& b, const int32_t* above);
void ZAv1IntraHorizontal(const ZAv1IntraBlock& b, const int32_t* left);
void ZAv1IntraHorizontalPlain(const ZAv1IntraBlock& b, const int32_t* left);
// SMOOTH_PRED, SMOOTH_V_PRED or SMOOTH_H_PRED.
void ZAv1IntraSmooth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left, int mode);
void ZAv1IntraSmoothPlain(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left,
                          int mode);
void ZAv1IntraPaeth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left);
void ZAv1IntraPaethPlain(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left);
