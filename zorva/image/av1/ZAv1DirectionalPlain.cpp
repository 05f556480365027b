// The directional zones one sample at a time, straight from the edges.
#include "ZAv1DirectionalKernels.h"
#include "ZAv1Math.h"

namespace {

// Predicts each sample by projecting it along the angle onto the above or left edge and blending
// the two nearest edge samples in 1/32 steps. Positions are in 1/64 sample, and an upsampled edge
// has two entries per sample, so base and shift are scaled to match. The three functions differ
// only in which edge they read and what happens at its ends.
int32_t Interpolate(const int32_t* edge, int32_t base, int32_t shift) {
    return ZAv1Round2(edge[base] * (32 - shift) + edge[base + 1] * shift, 5);
}

} // namespace

void ZAv1DirectionalAbovePlain(const ZAv1IntraBlock& b, const int32_t* above, int32_t dx,
                               int upAbove) {
    int32_t maxBaseX = (b.w + b.h - 1) << upAbove;
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++) {
            int32_t idx = (i + 1) * dx;
            // With dx = 40 the first row gives base 0 and shift 20, weights 12 and 20; on an
            // upsampled edge the same point is base 1, shift 8.
            int32_t base = (idx >> (6 - upAbove)) + (j << upAbove);
            int32_t shift = ((idx << upAbove) >> 1) & 0x1F;
            // Past the end the last edge sample repeats, which also keeps base + 1 within
            // maxBaseX.
            ZAv1IntraStore(b, i, j,
                           base < maxBaseX ? Interpolate(above, base, shift) : above[maxBaseX]);
        }
}

void ZAv1DirectionalBothPlain(const ZAv1IntraBlock& b, const int32_t* above, const int32_t* left,
                              int32_t dx, int32_t dy, int upAbove, int upLeft) {
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++) {
            int32_t idx = (j << 6) - (i + 1) * dx;
            int32_t base = idx >> (6 - upAbove);
            // Down to the corner sample the above edge serves; anything further left projects onto
            // the left edge instead.
            if (base >= -(1 << upAbove)) {
                // idx can be negative here, hence a multiplication instead of a left shift.
                int32_t shift = ((idx * (1 << upAbove)) >> 1) & 0x1F;
                ZAv1IntraStore(b, i, j, Interpolate(above, base, shift));
                continue;
            }
            idx = (i << 6) - (j + 1) * dy;
            base = idx >> (6 - upLeft);
            int32_t shift = ((idx * (1 << upLeft)) >> 1) & 0x1F;
            ZAv1IntraStore(b, i, j, Interpolate(left, base, shift));
        }
}

void ZAv1DirectionalLeftPlain(const ZAv1IntraBlock& b, const int32_t* left, int32_t dy,
                              int upLeft) {
    for (int i = 0; i < b.h; i++)
        for (int j = 0; j < b.w; j++) {
            int32_t idx = (j + 1) * dy;
            // No end test here: the left edge must be long enough. A 4x4 block with dy = 64 reads
            // up to left[8].
            int32_t base = (idx >> (6 - upLeft)) + (i << upLeft);
            int32_t shift = ((idx << upLeft) >> 1) & 0x1F;
            ZAv1IntraStore(b, i, j, Interpolate(left, base, shift));
        }
}
