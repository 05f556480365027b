// The plain form of the eight-position deblocking step, and the choice of
// the form to run.
#include "ZAv1EdgePair.h"

void ZAv1FilterEdgePairPlain(uint16_t* p, int32_t stride, bool vertical, int plane, int bitDepth,
                             const ZAv1EdgePair& pair) {
    int dx = vertical ? 1 : 0, dy = vertical ? 0 : 1;
    int64_t along = vertical ? stride : 1;
    for (int seg = 0; seg < 2; seg++) {
        if (!pair.filterSize[seg]) continue;
        for (int i = 0; i < 4; i++)
            ZAv1FilterSamples(p + (seg * 4 + i) * along, stride, dx, dy, plane, bitDepth,
                              pair.strength[seg], pair.filterSize[seg]);
    }
}

ZAv1FilterEdgePairFn ZAv1ChooseFilterEdgePair() {
#if defined(__x86_64__)
    return ZAv1FilterEdgePairSse2;
#else
    return ZAv1FilterEdgePairPlain;
#endif
}
