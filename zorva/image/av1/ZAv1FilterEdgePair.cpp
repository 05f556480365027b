// The plain form of the eight-position deblocking step, the sixteen-position
// step made of two, and the choice of the forms to run.
#include "ZAv1EdgePair.h"
#include "ZSysCpu.h"

// Filters eight positions along an edge as two segments of four, each with its own strength and
// filter size, and builds the sixteen-position step from two such pairs. A caller gets the
// sixteen-position form from ZAv1ChooseFilterEdgeQuad.
void ZAv1FilterEdgePairPlain(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                             const ZAv1EdgePair& pair) {
    int dx = vertical ? 1 : 0, dy = vertical ? 0 : 1;
    // Positions advance down the rows for a vertical edge and along the row for a horizontal one.
    int64_t along = vertical ? stride : 1;
    for (int seg = 0; seg < 2; seg++) {
        if (!pair.filterSize[seg]) continue;
        for (int i = 0; i < 4; i++)
            ZAv1FilterSamples(p + (seg * 4 + i) * along, stride, dx, dy, plane, bitDepth,
                              pair.strength[seg], pair.filterSize[seg]);
    }
}

namespace {

// The fastest form the processor runs.
ZAv1FilterEdgePairFn ChooseFilterEdgePair() {
#if defined(__x86_64__)
    // SSE2 is part of every x86-64 processor, so no run-time test is needed.
    return ZAv1FilterEdgePairSse2;
#else
    return ZAv1FilterEdgePairPlain;
#endif
}

} // namespace

void ZAv1FilterEdgeQuadByPairs(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                               const ZAv1EdgeQuad& quad) {
    // Chosen once, on the first call.
    static const ZAv1FilterEdgePairFn filterPair = ChooseFilterEdgePair();
    int64_t along = vertical ? stride : 1;
    for (int h = 0; h < 2; h++) {
        const ZAv1EdgePair& pair = quad.half[h];
        if (pair.filterSize[0] || pair.filterSize[1])
            filterPair(p + h * 8 * along, stride, vertical, plane, bitDepth, pair);
    }
}

ZAv1FilterEdgeQuadFn ZAv1ChooseFilterEdgeQuad() {
#if defined(__x86_64__)
    // AVX2 is optional on x86-64, so the processor is asked first.
    if (ZSysCpuHasX86Feature(kZSysX86Avx2)) return ZAv1FilterEdgeQuadAvx2;
#endif
    return ZAv1FilterEdgeQuadByPairs;
}
