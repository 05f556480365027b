// Deblocking eight or sixteen positions of one edge at a time: two or four
// neighbouring 4-sample segments, each with its own strength and filter
// size.
#pragma once

#include "ZAv1LoopFilter.h"

#include <cstdint>

struct ZAv1EdgePair {
    ZAv1EdgeStrength strength[2];
    // 4, 8 or 16 (luma) or 4 or 8 (chroma); 0 leaves the segment alone.
    int filterSize[2];
};

// p points at q0 of the first position. A vertical edge filters across
// columns with its positions on consecutive rows; a horizontal edge across
// rows with its positions on consecutive columns. Samples up to eight
// positions away on either side, and four positions past the second
// segment, must be addressable (they are read and stored back unchanged).
using ZAv1FilterEdgePairFn = void (*)(uint16_t* p, int32_t stride, bool vertical, int plane,
                                      int bitDepth, const ZAv1EdgePair& pair);

void ZAv1FilterEdgePairPlain(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                             const ZAv1EdgePair& pair);
#if defined(__x86_64__)
void ZAv1FilterEdgePairSse2(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                            const ZAv1EdgePair& pair);
#endif

// Four neighbouring segments: two pairs, the second eight positions on.
struct ZAv1EdgeQuad {
    ZAv1EdgePair half[2];
};

// The pair step over sixteen positions; samples up to eight positions away
// on either side of all sixteen must be addressable.
using ZAv1FilterEdgeQuadFn = void (*)(uint16_t* p, int32_t stride, bool vertical, int plane,
                                      int bitDepth, const ZAv1EdgeQuad& quad);

// As two pair steps of the fastest pair form.
void ZAv1FilterEdgeQuadByPairs(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                               const ZAv1EdgeQuad& quad);
#if defined(__x86_64__)
void ZAv1FilterEdgeQuadAvx2(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                            const ZAv1EdgeQuad& quad);
#endif
ZAv1FilterEdgeQuadFn ZAv1ChooseFilterEdgeQuad();
