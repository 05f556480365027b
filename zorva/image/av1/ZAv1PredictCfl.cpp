// Chroma from luma: the block's DC prediction plus alpha times the
// reconstructed luma's deviation from its average, and palette prediction.
#include "ZAv1DecoderState.h"
#include "ZAv1Math.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1Tables.h"

// Writes chroma-from-luma and palette predictions into the current frame. ZAv1PredictCfl samples
// the reconstructed luma under the chroma block, removes its average and adds the scaled remainder
// to the samples already in the plane, so the DC prediction must be there first.
// ZAv1PredictPalette overwrites the plane with colours looked up through the block's index map.
void ZAv1PredictCfl(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, int32_t txSz) {
    int w = Tx_Width[txSz], h = Tx_Height[txSz];
    int subX = s->seq.subsampling_x, subY = s->seq.subsampling_y;
    int32_t alpha = plane == 1 ? s->CflAlphaU : s->CflAlphaV;
    const uint16_t* luma = s->CurrFrame[0];
    int32_t lumaStride = s->PlaneStride[0];
    int32_t L[32 * 32];
    int64_t lumaAvg = 0;
    for (int i = 0; i < h; i++) {
        int32_t lumaY = (y + i) << subY;
        // Luma beyond the reconstructed area is not read; the last available row, or pair of rows
        // when subsampled, is repeated instead.
        if (lumaY > s->MaxLumaH - (1 << subY)) lumaY = s->MaxLumaH - (1 << subY);
        for (int j = 0; j < w; j++) {
            int32_t lumaX = (x + j) << subX;
            if (lumaX > s->MaxLumaW - (1 << subX)) lumaX = s->MaxLumaW - (1 << subX);
            int32_t t = 0;
            for (int dy = 0; dy <= subY; dy++)
                for (int dx = 0; dx <= subX; dx++)
                    t += luma[int64_t(lumaY + dy) * lumaStride + lumaX + dx];
            // The shift brings each layout to 8 times the mean luma. Four samples of 100 sum to
            // 400 and become 800; a single sample of 100 without subsampling also becomes 800.
            L[i * 32 + j] = t << (3 - subX - subY);
            lumaAvg += L[i * 32 + j];
        }
    }
    int shift = Tx_Width_Log2[txSz] + Tx_Height_Log2[txSz];
    int32_t avg = int32_t((lumaAvg + (int64_t(1) << (shift - 1))) >> shift);
    int32_t maxSample = (1 << s->seq.BitDepth) - 1;
    uint16_t* out = s->CurrFrame[plane] + int64_t(y) * s->PlaneStride[plane] + x;
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++) {
            int32_t v = alpha * (L[i * 32 + j] - avg);
            // Rounding works on the magnitude, so results are symmetric: 160 gives 3 and -160
            // gives -3, where a plain shift would give -2.
            int32_t scaled = v >= 0 ? ZAv1Round2(v, 6) : -ZAv1Round2(-v, 6);
            uint16_t* sample = out + int64_t(i) * s->PlaneStride[plane] + j;
            *sample = uint16_t(ZAv1Clip3(0, maxSample, *sample + scaled));
        }
}

// startX and startY are plane samples, while x and y count 4-sample units inside the block. With x
// = 2 and y = 1 the lookup starts at map row 4, column 8. The mask keeps the index within eight
// colours.
void ZAv1PredictPalette(ZAv1DecoderState* s, int plane, int32_t startX, int32_t startY, int32_t x,
                        int32_t y, int32_t txSz) {
    int w = Tx_Width[txSz], h = Tx_Height[txSz];
    const uint16_t* palette = plane == 0   ? s->palette_colors_y
                              : plane == 1 ? s->palette_colors_u
                                           : s->palette_colors_v;
    const uint8_t* map = plane == 0 ? s->ColorMapY : s->ColorMapUV;
    uint16_t* out = s->CurrFrame[plane] + int64_t(startY) * s->PlaneStride[plane] + startX;
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++)
            out[int64_t(i) * s->PlaneStride[plane] + j] =
                palette[map[(y * 4 + i) * 64 + x * 4 + j] & 7];
}
