// Super-resolution: each row of a plane coded at FrameWidth is widened to
// UpscaledWidth with the 8-tap upscaling filter, in place through one row
// buffer.
#include "ZAlloc.h"
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1FilterTables.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"

#include <cstring>

bool ZAv1SuperresUpscale(ZAv1DecoderState* s, int plane, uint16_t* samples) {
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    // Chroma sizes round up, so a 4:2:0 plane of an odd-width frame keeps its last column.
    int32_t downW = ZAv1Round2(s->FrameWidth, subX);
    int32_t upW = ZAv1Round2(s->UpscaledWidth, subX);
    int32_t planeH = ZAv1Round2(s->FrameHeight, subY);
    if (downW >= upW || downW <= 0) return true;
    // Source step per output sample in fixed point with SUPERRES_SCALE_BITS fraction bits.
    // Widening 960 to 1920 with 14 bits gives 8192, half a sample. err is the rounding drift over
    // a full row; half of it is taken off the start to centre it.
    int32_t stepX = ((downW << SUPERRES_SCALE_BITS) + upW / 2) / upW;
    int32_t err = upW * stepX - (downW << SUPERRES_SCALE_BITS);
    int32_t initialSubpelX = ((-((upW - downW) << (SUPERRES_SCALE_BITS - 1)) + upW / 2) / upW +
                              (1 << (SUPERRES_EXTRA_BITS - 1)) - err / 2) &
                             ((1 << SUPERRES_SCALE_BITS) - 1);
    int32_t maxX = (s->MiCols >> subX) * 4 - 1;
    int32_t maxValue = (1 << s->seq.BitDepth) - 1;
    // Output may not go straight into line, since later outputs still filter source samples that
    // earlier ones would have overwritten. Each line needs room for upW samples.
    uint16_t* row = static_cast<uint16_t*>(ZMalloc(uint64_t(upW) * 2));
    if (!row) return false;
    int32_t stride = s->PlaneStride[plane];
    for (int32_t y = 0; y < planeH; y++) {
        uint16_t* line = samples + int64_t(y) * stride;
        for (int32_t x = 0; x < upW; x++) {
            // Subtracting one whole sample undoes the wrap that the mask gave a negative start.
            // For 960 to 1920 the start is -3967, masked to 12417 and restored here, so px is -1
            // and the filter phase 48.
            int32_t srcX = -(1 << SUPERRES_SCALE_BITS) + initialSubpelX + x * stepX;
            int32_t px = srcX >> SUPERRES_SCALE_BITS;
            const int16_t* taps =
                Upscale_Filter[(srcX & ((1 << SUPERRES_SCALE_BITS) - 1)) >> SUPERRES_EXTRA_BITS];
            int32_t sum = 0;
            for (int k = 0; k < SUPERRES_FILTER_TAPS; k++)
                sum += line[ZAv1Clip3(0, maxX, px + k - SUPERRES_FILTER_OFFSET)] * taps[k];
            row[x] = uint16_t(ZAv1Clip3(0, maxValue, ZAv1Round2(sum, FILTER_BITS)));
        }
        memcpy(line, row, size_t(upW) * 2);
    }
    ZFree(row);
    return true;
}
