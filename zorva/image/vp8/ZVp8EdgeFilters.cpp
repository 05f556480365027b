/*
 * Plain functions that forward their arguments to the scalar filters in namespace zvp8.
 */
#include "ZVp8Blocks.h"
#include "ZVp8EdgeFilter.h"

void ZVp8FilterSimple(uint8_t* p, int32_t step, int32_t edgeLimit) {
    zvp8::FilterSimple(p, step, edgeLimit);
}

bool ZVp8FilterMask(const uint8_t px[8], int32_t edgeLimit, int32_t interiorLimit) {
    // Mask wants a pointer to q0, the fifth of the pixels p3..q3.
    return zvp8::Mask(px + 4, 1, edgeLimit, interiorLimit);
}

void ZVp8FilterMbEdge(uint8_t* p, int32_t step, int32_t edgeLimit, int32_t interiorLimit,
                      int32_t hevThreshold) {
    zvp8::FilterMbEdge(p, step, edgeLimit, interiorLimit, hevThreshold);
}
