// The three zones of directional intra prediction, interpolating the
// prepared (filtered, maybe upsampled) edges at 1/32 sample. dx and dy are
// the angle's derivatives; upAbove and upLeft are 1 where that edge was
// upsampled. Each has a plain twin giving the same samples, which other
// processors and the tests use.
#pragma once

#include "ZAv1IntraEdge.h"

// Angles below 90: from the above edge only, samples past its end repeat
// above[(w + h - 1) << upAbove].
void ZAv1DirectionalAbove(const ZAv1IntraBlock& b, const int32_t* above, int32_t dx, int upAbove);
void ZAv1DirectionalAbovePlain(const ZAv1IntraBlock& b, const int32_t* above, int32_t dx,
                               int upAbove);
// Angles between 90 and 180: each sample from the above edge while its
// position stays right of the corner, else from the left edge.
void ZAv1DirectionalBoth(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left,
                         int32_t dx, int32_t dy, int upAbove, int upLeft);
void ZAv1DirectionalBothPlain(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left,
                              int32_t dx, int32_t dy, int upAbove, int upLeft);
// Angles above 180: from the left edge only.
void ZAv1DirectionalLeft(const ZAv1IntraBlock& b, const int32_t* left, int32_t dy, int upLeft);
void ZAv1DirectionalLeftPlain(const ZAv1IntraBlock& b, const int32_t* left, int32_t dy, int upLeft);
