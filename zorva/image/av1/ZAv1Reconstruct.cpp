// Dequantisation of one transform block, its inverse transform, and the
// residual added into the plane with the flips of its transform type.
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Math.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1ResidualAdd.h"
#include "ZAv1Tables.h"
#include "ZAv1Transform1D.h"
#include "generated/ZAv1ReconTables.h"

namespace {

// Turns the quantised levels of a transform block into residuals and adds them to the prediction
// in the frame. ZAv1Reconstruct first calls Dequantize, which fills s->Dequant, then takes a short
// path for a lone DC coefficient or runs the inverse transform. The prediction must already be in
// the plane, as the residual is added on top of it.
int32_t QIndex(const ZAv1DecoderState* s) {
    int32_t q = s->delta_q_present ? s->CurrentQIndex : s->base_q_idx;
    // A segment offset can push the index out of the table range, so the sum is clipped to 0 to
    // 255.
    if (s->segmentation_enabled && s->FeatureEnabled[s->segment_id][SEG_LVL_ALT_Q])
        return ZAv1Clip3(0, 255, q + s->FeatureData[s->segment_id][SEG_LVL_ALT_Q]);
    return q;
}

// log2 of dqDenom.
int DqDenomShift(int32_t txSz) {
    switch (txSz) {
    case TX_32X32:
    case TX_16X32:
    case TX_32X16:
    case TX_16X64:
    case TX_64X16:
        return 1;
    case TX_64X64:
    case TX_32X64:
    case TX_64X32:
        return 2;
    default:
        return 0;
    }
}

void Dequantize(ZAv1DecoderState* s, int plane, int32_t txSz) {
    int w = Tx_Width[txSz], h = Tx_Height[txSz];
    // At most 32 coefficients are used in each direction, even for 64-sample transforms. Levels
    // are packed with stride tw, while the output keeps a fixed stride of 64.
    int tw = w < 32 ? w : 32, th = h < 32 ? h : 32;
    // Bit depths 8, 10 and 12 select table rows 0, 1 and 2.
    int depthRow = (s->seq.BitDepth - 8) >> 1;
    int32_t qindex = QIndex(s);
    int32_t dcDelta = plane == 0 ? s->DeltaQYDc : plane == 1 ? s->DeltaQUDc : s->DeltaQVDc;
    int32_t acDelta = plane == 0 ? 0 : plane == 1 ? s->DeltaQUAc : s->DeltaQVAc;
    int64_t dcQ = Dc_Qlookup[depthRow][ZAv1Clip3(0, 255, qindex + dcDelta)];
    int64_t acQ = Ac_Qlookup[depthRow][ZAv1Clip3(0, 255, qindex + acDelta)];
    int qmLevel = s->using_qmatrix ? s->SegQMLevel[plane][s->segment_id] : 15;
    // Level 15 means no matrix, and transform types from IDTX upwards do not use one either.
    bool useQm = s->using_qmatrix && s->PlaneTxType < IDTX && qmLevel < 15;
    const uint8_t* qm = useQm ? Quantizer_Matrix[qmLevel][plane > 0] + Qm_Offset[txSz] : nullptr;
    int denomShift = DqDenomShift(txSz);
    // At 8 bits this allows -32768 to 32767, growing with the bit depth.
    int64_t limit = int64_t(1) << (s->seq.BitDepth + 7);
    int rows = s->QuantRows < th ? s->QuantRows : th, cols = s->QuantCols < tw ? s->QuantCols : tw;
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            int32_t level = s->Quant[i * tw + j];
            if (!level) {
                s->Dequant[i * 64 + j] = 0;
                continue;
            }
            int64_t q = i == 0 && j == 0 ? dcQ : acQ;
            // Matrix weights are in 1/32, so 32 is neutral. A step of 100 with weight 48 becomes
            // 4816 >> 5 = 150.
            if (qm) q = (q * qm[i * tw + j] + 16) >> 5;
            // The sign is set aside so the 24-bit mask and the shift act on the magnitude. Level
            // -3 with step 101 and a shift of 1 gives 303 >> 1 = 151, then -151, which truncates
            // towards zero.
            int64_t magnitude = ((level < 0 ? -int64_t(level) : level) * q) & 0xFFFFFF;
            int64_t dq = magnitude >> denomShift;
            if (level < 0) dq = -dq;
            s->Dequant[i * 64 + j] = int32_t(dq < -limit      ? -limit
                                             : dq > limit - 1 ? limit - 1
                                                              : dq);
        }
}

// The first part of a type name is the vertical transform, so these types need the residual rows
// in reverse order.
bool FlipsRows(int32_t t) {
    return t == FLIPADST_DCT || t == FLIPADST_FLIPADST || t == FLIPADST_ADST || t == V_FLIPADST;
}

bool FlipsColumns(int32_t t) {
    return t == DCT_FLIPADST || t == FLIPADST_FLIPADST || t == ADST_FLIPADST || t == H_FLIPADST;
}

} // namespace

void ZAv1Reconstruct(ZAv1DecoderState* s, int plane, int32_t x, int32_t y, int32_t txSz) {
    Dequantize(s, plane, txSz);
    int32_t maxSample = (1 << s->seq.BitDepth) - 1;
    uint16_t* base = s->CurrFrame[plane] + int64_t(y) * s->PlaneStride[plane] + x;
    // A lone DC coefficient is a flat residual; many blocks of smooth areas have only that.
    if (s->QuantRows == 1 && s->QuantCols == 1 && s->PlaneTxType == DCT_DCT && !s->Lossless) {
        // This path needs no inverse transform call because one value covers the whole block.
        ZAv1AddConstant(base, s->PlaneStride[plane], ZAv1DcOnlyResidual(s, txSz), Tx_Width[txSz],
                        Tx_Height[txSz], maxSample);
        return;
    }
    bool flipRows = FlipsRows(s->PlaneTxType), flipCols = FlipsColumns(s->PlaneTxType);
    ZAv1PlaneAdd add = {base, s->PlaneStride[plane], maxSample};
    // Without flips the transform is offered the plane and may add the result itself, which a true
    // return signals. Flipped types pass null, since their residual has to be mirrored when it is
    // added below.
    if (ZAv1InverseTransform2D(s, txSz, flipRows || flipCols ? nullptr : &add)) return;
    ZAv1AddResidual(base, s->PlaneStride[plane], s->Residual, Tx_Width[txSz], Tx_Height[txSz],
                    flipRows, flipCols, maxSample);
}
