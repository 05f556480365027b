// Intra block copy: each plane block is predicted from the already decoded,
// unfiltered samples of the current frame at the block's vector, with the
// bilinear filter (only subsampled chroma sees fractional positions).
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Math.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1Tables.h"
#include "generated/ZAv1PredictionTables.h"

namespace {

// Predicts a block from another area of the same frame in two filter passes. ZAv1ComputePrediction
// goes through the planes of an inter block and calls ZAv1PredictBlockCopy for each valid plane
// size. The horizontal pass fills s->BlockCopyRows completely before the vertical pass writes to
// the frame, so source samples are read before the output can replace them.
constexpr int kBilinear = 3;

} // namespace

void ZAv1PredictBlockCopy(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, int w, int h) {
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    int32_t lastX = ((s->MiCols * 4 + subX) >> subX) - 1;
    int32_t lastY = ((s->MiRows * 4 + subY) >> subY) - 1;
    // Positions are in 1/1024 sample, and the 32 is half a 1/16 step. For x = 8, a vector of -24
    // and halved chroma, 128 - 24 = 104 gives 6688: sample 6 with filter phase 8, or 6.5.
    int32_t startX = (16 * x + ((2 * s->Mv[1]) >> subX)) * 64 + 32;
    int32_t startY = (16 * y + ((2 * s->Mv[0]) >> subY)) * 64 + 32;
    // Both pairs add up to 14 bits, which cancels the gain of 128 in each of the two passes.
    int round0 = s->seq.BitDepth == 12 ? 5 : 3, round1 = s->seq.BitDepth == 12 ? 9 : 11;
    const uint16_t* ref = s->CurrFrame[plane];
    int32_t stride = s->PlaneStride[plane];
    int32_t* intermediate = s->BlockCopyRows;
    // An 8-tap vertical filter needs three rows above the block and four below.
    int rows = h + 7;
    for (int r = 0; r < rows; r++) {
        const uint16_t* line = ref + int64_t(ZAv1Clip3(0, lastY, (startY >> 10) + r - 3)) * stride;
        for (int c = 0; c < w; c++) {
            int32_t p = startX + 1024 * c;
            const int16_t* taps = Subpel_Filters[kBilinear][(p >> 6) & 15];
            int32_t sum = 0;
            for (int t = 0; t < 8; t++)
                sum += taps[t] * line[ZAv1Clip3(0, lastX, (p >> 10) + t - 3)];
            intermediate[r * 128 + c] = ZAv1Round2(sum, round0);
        }
    }
    int32_t maxSample = (1 << s->seq.BitDepth) - 1;
    uint16_t* out = s->CurrFrame[plane] + int64_t(y) * stride + x;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            // Row 0 of the intermediate already sits three rows above the start, so just the
            // fraction of startY is kept here.
            int32_t p = (startY & 1023) + 1024 * r;
            const int16_t* taps = Subpel_Filters[kBilinear][(p >> 6) & 15];
            int32_t sum = 0;
            for (int t = 0; t < 8; t++)
                sum += taps[t] * intermediate[((p >> 10) + t) * 128 + c];
            out[int64_t(r) * stride + c] =
                uint16_t(ZAv1Clip3(0, maxSample, ZAv1Round2(sum, round1)));
        }
}

void ZAv1ComputePrediction(ZAv1DecoderState* s) {
    if (!s->is_inter) return;
    for (int plane = 0; plane < 1 + 2 * s->HasChroma; plane++) {
        int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
        int32_t planeSz = Subsampled_Size[s->MiSize][subX][subY];
        if (planeSz >= BLOCK_SIZES) continue;
        int w = Num_4x4_Blocks_Wide[planeSz] * 4, h = Num_4x4_Blocks_High[planeSz] * 4;
        // An odd luma position rounds down in subsampled chroma: column 5 becomes 2, which is
        // sample 8.
        ZAv1PredictBlockCopy(s, plane, (s->MiCol >> subX) * 4, (s->MiRow >> subY) * 4, w, h);
    }
}
