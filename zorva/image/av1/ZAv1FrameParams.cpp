// Quantisation, segmentation, deltas and the lossless flags of the header.
#include "ZAv1BitReader.h"
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1FrameHeaderParts.h"
#include "ZAv1Math.h"
#include "ZAv1Tables.h"

void ZAv1ReadQuantizationParams(ZAv1DecoderState* s, ZAv1BitReader* r) {
    s->base_q_idx = int32_t(ZAv1ReadBits(r, 8));
    s->DeltaQYDc = ZAv1ReadDeltaQ(r);
    // Monochrome streams code no chroma deltas; the zeros keep ZAv1ComputeLossless from seeing
    // stale values.
    s->DeltaQUDc = s->DeltaQUAc = s->DeltaQVDc = s->DeltaQVAc = 0;
    if (s->seq.NumPlanes > 1) {
        bool diffUvDelta = s->seq.separate_uv_delta_q ? ZAv1ReadBit(r) : false;
        s->DeltaQUDc = ZAv1ReadDeltaQ(r);
        s->DeltaQUAc = ZAv1ReadDeltaQ(r);
        // V repeats the U deltas unless the header signals separate ones for this frame.
        s->DeltaQVDc = diffUvDelta ? ZAv1ReadDeltaQ(r) : s->DeltaQUDc;
        s->DeltaQVAc = diffUvDelta ? ZAv1ReadDeltaQ(r) : s->DeltaQUAc;
    }
    s->using_qmatrix = uint8_t(ZAv1ReadBit(r));
    if (s->using_qmatrix) {
        s->qm_y = int32_t(ZAv1ReadBits(r, 4));
        s->qm_u = int32_t(ZAv1ReadBits(r, 4));
        // Depends on the sequence flag alone, not on diffUvDelta: V has its own level even in a
        // frame whose V deltas equal those of U.
        s->qm_v = s->seq.separate_uv_delta_q ? int32_t(ZAv1ReadBits(r, 4)) : s->qm_u;
    }
}

namespace {

int16_t ReadFeatureValue(ZAv1BitReader* r, int feature) {
    int bits = Segmentation_Feature_Bits[feature];
    int limit = Segmentation_Feature_Max[feature];
    // Signed features take one more bit for the sign. Values out of range are clipped, not
    // rejected: with 6 bits and a limit of 63, a coded -64 becomes -63.
    if (Segmentation_Feature_Signed[feature])
        return int16_t(ZAv1Clip3(-limit, limit, ZAv1ReadSu(r, 1 + bits)));
    return int16_t(ZAv1Clip3(0, limit, int32_t(ZAv1ReadBits(r, bits))));
}

} // namespace

void ZAv1ReadSegmentationParams(ZAv1DecoderState* s, ZAv1BitReader* r) {
    s->segmentation_enabled = uint8_t(ZAv1ReadBit(r));
    s->segmentation_update_map = s->segmentation_enabled;
    for (int i = 0; i < MAX_SEGMENTS; i++) {
        for (int j = 0; j < SEG_LVL_MAX; j++) {
            // With segmentation off no bit is read, yet the loop still runs to clear features left
            // from an earlier frame.
            bool enabled = s->segmentation_enabled && ZAv1ReadBit(r);
            s->FeatureEnabled[i][j] = enabled;
            s->FeatureData[i][j] = enabled ? ReadFeatureValue(r, j) : 0;
        }
    }
    s->SegIdPreSkip = 0;
    s->LastActiveSegId = 0;
    for (int i = 0; i < MAX_SEGMENTS; i++) {
        for (int j = 0; j < SEG_LVL_MAX; j++) {
            if (!s->FeatureEnabled[i][j]) continue;
            // Segments are visited in rising order, so the last write is the highest one in use:
            // features in segments 2 and 5 leave 5. Both results stay 0 when no feature is
            // enabled.
            s->LastActiveSegId = i;
            if (j >= SEG_LVL_REF_FRAME) s->SegIdPreSkip = 1;
        }
    }
}

// The fields nest: a zero base_q_idx rules out quantiser deltas, and without those there are no
// loop filter deltas. All are reset first so that each early exit leaves them at 0.
void ZAv1ReadDeltaParams(ZAv1DecoderState* s, ZAv1BitReader* r) {
    s->delta_q_res = 0;
    s->delta_q_present = s->base_q_idx > 0 ? uint8_t(ZAv1ReadBit(r)) : 0;
    if (s->delta_q_present) s->delta_q_res = int32_t(ZAv1ReadBits(r, 2));
    s->delta_lf_present = 0;
    s->delta_lf_res = 0;
    s->delta_lf_multi = 0;
    if (!s->delta_q_present) return;
    if (!s->allow_intrabc) s->delta_lf_present = uint8_t(ZAv1ReadBit(r));
    if (s->delta_lf_present) {
        s->delta_lf_res = int32_t(ZAv1ReadBits(r, 2));
        s->delta_lf_multi = uint8_t(ZAv1ReadBit(r));
    }
}

// Runs after the quantiser and segmentation readers and after the frame size is known.
// CodedLossless starts at 1 and a single lossy segment clears it.
void ZAv1ComputeLossless(ZAv1DecoderState* s) {
    s->CodedLossless = 1;
    for (int id = 0; id < MAX_SEGMENTS; id++) {
        int32_t qindex = s->base_q_idx;
        if (s->segmentation_enabled && s->FeatureEnabled[id][SEG_LVL_ALT_Q])
            qindex = ZAv1Clip3(0, 255, s->base_q_idx + s->FeatureData[id][SEG_LVL_ALT_Q]);
        bool lossless = qindex == 0 && s->DeltaQYDc == 0 && s->DeltaQUAc == 0 &&
                        s->DeltaQUDc == 0 && s->DeltaQVAc == 0 && s->DeltaQVDc == 0;
        s->LosslessArray[id] = lossless;
        if (!lossless) s->CodedLossless = 0;
        // The levels are written only when matrices are in use, so SegQMLevel has meaning for this
        // frame only while using_qmatrix is set.
        if (s->using_qmatrix) {
            s->SegQMLevel[0][id] = lossless ? 15 : s->qm_y;
            s->SegQMLevel[1][id] = lossless ? 15 : s->qm_u;
            s->SegQMLevel[2][id] = lossless ? 15 : s->qm_v;
        }
    }
    // Superres resamples even a losslessly coded frame, so differing widths clear this flag and
    // ZAv1ReadLrParams may still read restoration types.
    s->AllLossless = s->CodedLossless && s->FrameWidth == s->UpscaledWidth;
}
