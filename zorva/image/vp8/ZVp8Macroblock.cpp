// Per macroblock: the modes, the residual tokens and the reconstruction.
#include "ZVp8Blocks.h"
#include "ZVp8Frame.h"
#include "ZVp8Tables.h"
#include "ZVp8Tokens.h"

#include <cstring>

namespace {

// Sub-block mode implied by each whole-block luma mode, for the contexts.
constexpr uint8_t kImpliedSubMode[4] = {kZVp8BDc, kZVp8BVe, kZVp8BHe, kZVp8BTm};

struct Macroblock {
    int32_t segment = 0;
    bool skip = false;
    int32_t lumaMode = 0;
    int32_t chromaMode = 0;
    uint8_t subModes[16] = {};
    int16_t (*coeffs)[16] = nullptr; // the frame's zeroed blocks: 16 luma, 4 U, 4 V
    uint32_t residual = 0;           // bit b: block b adds something to its prediction
    uint32_t full = 0;               // bit b: block b has coefficients past its DC
};

void ReadModes(const ZVp8Frame& f, ZVp8BoolDecoder* d, ZVp8Context* above, ZVp8Context* left,
               Macroblock* mb) {
    const ZVp8Segmentation& s = f.header.segments;
    if (s.enabled && s.updateMap) mb->segment = d->ReadTree<kZVp8SegmentTree>(s.mapProbs);
    if (f.header.skipEnabled) mb->skip = d->ReadBit(f.header.skipProb);
    mb->lumaMode = d->ReadTree<kZVp8KfYmodeTree>(kZVp8KfYmodeProbs);
    if (mb->lumaMode == kZVp8BPred) {
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 4; x++) {
                int32_t a = y == 0 ? above->modes[x] : mb->subModes[(y - 1) * 4 + x];
                int32_t l = x == 0 ? left->modes[y] : mb->subModes[y * 4 + x - 1];
                mb->subModes[y * 4 + x] =
                    uint8_t(d->ReadTree<kZVp8BmodeTree>(kZVp8KfBmodeProbs[a][l]));
            }
    } else {
        memset(mb->subModes, kImpliedSubMode[mb->lumaMode], 16);
    }
    for (int32_t i = 0; i < 4; i++) {
        above->modes[i] = mb->subModes[12 + i];
        left->modes[i] = mb->subModes[i * 4 + 3];
    }
    mb->chromaMode = d->ReadTree<kZVp8UvModeTree>(kZVp8KfUvModeProbs);
}

bool HasResidual(const Macroblock& mb, int32_t block) {
    return (mb.residual >> block) & 1;
}

// Each block's place in the contexts above and to the left: luma blocks
// in rows of four, then U and V in rows of two.
constexpr uint8_t kAboveNz[24] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3,
                                  0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7};
constexpr uint8_t kLeftNz[24] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};

// Fills the macroblock's residual and full masks. The tokens are read on a
// local copy of the decoder, kept in registers over the whole macroblock.
void ReadResiduals(const ZVp8Frame& f, ZVp8BoolDecoder* tokens, ZVp8Context* above,
                   ZVp8Context* left, Macroblock* mb) {
    ZVp8BoolDecoder local = *tokens;
    ZVp8BoolDecoder* d = &local;
    const ZVp8Dequant& q = f.dequant[mb->segment];
    int32_t first = 0, type = 3;
    if (mb->lumaMode != kZVp8BPred) {
        int16_t y2[16] = {}, dc[16] = {};
        int32_t end = ZVp8ReadTokens(d, f.header.coeffProbs[1], above->nzY2 + left->nzY2, 0, q.y2Dc,
                                     q.y2Ac, y2);
        above->nzY2 = left->nzY2 = end > 0;
        if (end > 0) ZVp8InverseWht(y2, dc);
        for (int32_t b = 0; b < 16; b++)
            mb->coeffs[b][0] = dc[b];
        first = 1;
        type = 0;
    }
    uint32_t residual = 0, full = 0;
    for (int32_t b = 0; b < 24; b++) {
        bool luma = b < 16;
        int32_t from = luma ? first : 0;
        uint8_t& a = above->nz[kAboveNz[b]];
        uint8_t& l = left->nz[kLeftNz[b]];
        int32_t end = ZVp8ReadTokens(d, f.header.coeffProbs[luma ? type : 2], a + l, from,
                                     luma ? q.yDc : q.uvDc, luma ? q.yAc : q.uvAc, mb->coeffs[b]);
        a = l = end > from;
        full |= uint32_t(end > 1) << b;
        residual |= uint32_t(end > 1 || mb->coeffs[b][0] != 0) << b;
    }
    mb->residual = residual;
    mb->full = full;
    *tokens = local;
}

void ClearSkipped(ZVp8Context* c, bool keepY2) {
    memset(c->nz, 0, sizeof c->nz);
    if (!keepY2) c->nzY2 = 0;
}

// The residuals of blocks b and b + 1, side by side in rows of 8: from
// the DC alone when neither has more, else the pair transform, or the
// scalar one where that is not exact.
void PairResidual(const Macroblock& mb, int32_t b, int16_t residual[4][8]) {
    if ((mb.full >> b) & 3) {
        if (ZVp8InverseDctPair(mb.coeffs[b], residual)) return;
        for (int32_t half = 0; half < 2; half++) {
            int16_t one[16];
            if ((mb.full >> (b + half)) & 1) {
                ZVp8InverseDct(mb.coeffs[b + half], one);
            } else {
                int16_t dc = int16_t((mb.coeffs[b + half][0] + 4) >> 3);
                for (int16_t& r : one)
                    r = dc;
            }
            for (int32_t r = 0; r < 4; r++)
                memcpy(residual[r] + 4 * half, one + 4 * r, 8);
        }
        return;
    }
    int16_t dc[2] = {int16_t((mb.coeffs[b][0] + 4) >> 3), int16_t((mb.coeffs[b + 1][0] + 4) >> 3)};
    for (int32_t r = 0; r < 4; r++)
        for (int32_t c = 0; c < 8; c++)
            residual[r][c] = dc[c >> 2];
}

// Blocks b and b + 1 added to the prediction already in the plane.
void AddPair(const Macroblock& mb, int32_t b, uint8_t* dst, int32_t stride) {
    if (!((mb.residual >> b) & 3)) return;
    if (!((mb.full >> b) & 3))
        return ZVp8AddDcPair(mb.coeffs[b][0], mb.coeffs[b + 1][0], dst, stride);
    if (ZVp8AddInverseDctPair(mb.coeffs[b], dst, stride)) return;
    int16_t residual[4][8];
    PairResidual(mb, b, residual);
    ZVp8AddResidual(residual[0], 8, 8, dst, stride);
}

void ReconstructChroma(uint8_t* plane, int32_t stride, int32_t mbx, int32_t mby,
                       const Macroblock& mb, int32_t firstBlock) {
    ZVp8PredictBlock(plane, stride, mbx * 8, mby * 8, 8, mb.chromaMode);
    uint8_t* dst = plane + mby * 8 * stride + mbx * 8;
    AddPair(mb, firstBlock, dst, stride);
    AddPair(mb, firstBlock + 2, dst + 4 * stride, stride);
}

// Each sub-block is predicted from its reconstructed neighbours, so the
// pair's residuals are added one block at a time.
void ReconstructSubblocks(ZVp8Frame* f, int32_t mbx, int32_t mby, const Macroblock& mb) {
    int32_t stride = f->yStride;
    uint8_t* y = f->y + mby * 16 * stride + mbx * 16;
    for (int32_t b = 0; b < 16; b += 2) {
        int16_t residual[4][8];
        if ((mb.residual >> b) & 3) PairResidual(mb, b, residual);
        for (int32_t half = 0; half < 2; half++) {
            int32_t k = b + half;
            ZVp8PredictSubblock(f->y, stride, mbx, mby, f->mbCols, k & 3, k >> 2, mb.subModes[k]);
            if (HasResidual(mb, k))
                ZVp8AddResidual(residual[0] + 4 * half, 8, 4,
                                y + (k >> 2) * 4 * stride + (k & 3) * 4, stride);
        }
    }
}

void Reconstruct(ZVp8Frame* f, int32_t mbx, int32_t mby, const Macroblock& mb) {
    int32_t stride = f->yStride;
    uint8_t* y = f->y + mby * 16 * stride + mbx * 16;
    if (mb.lumaMode == kZVp8BPred) {
        ReconstructSubblocks(f, mbx, mby, mb);
    } else {
        ZVp8PredictBlock(f->y, stride, mbx * 16, mby * 16, 16, mb.lumaMode);
        for (int32_t b = 0; b < 16; b += 2)
            AddPair(mb, b, y + (b >> 2) * 4 * stride + (b & 3) * 4, stride);
    }
    ReconstructChroma(f->u, f->uvStride, mbx, mby, mb, 16);
    ReconstructChroma(f->v, f->uvStride, mbx, mby, mb, 20);
}

// Only the blocks that got values are zeroed again for the next macroblock.
void ClearCoefficients(Macroblock* mb) {
    for (uint32_t m = mb->residual; m; m &= m - 1)
        memset(mb->coeffs[__builtin_ctz(m)], 0, sizeof mb->coeffs[0]);
}

} // namespace

void ZVp8DecodeMacroblockRow(ZVp8Frame* f, ZVp8BoolDecoder* modeReader, int32_t mby) {
    ZVp8BoolDecoder* tokenReader = &f->partitions[mby & (f->header.partitionCount - 1)];
    // Local copies for the row keep the decoders' fields out of memory.
    ZVp8BoolDecoder localModes = *modeReader, localTokens = *tokenReader;
    ZVp8BoolDecoder *modes = &localModes, *tokens = &localTokens;
    ZVp8Context left = {};
    for (int32_t mbx = 0; mbx < f->mbCols; mbx++) {
        ZVp8Context* above = &f->above[mbx];
        Macroblock mb;
        mb.coeffs = f->coeffs;
        ReadModes(*f, modes, above, &left, &mb);
        if (!mb.skip) {
            ReadResiduals(*f, tokens, above, &left, &mb);
        } else {
            ClearSkipped(above, mb.lumaMode == kZVp8BPred);
            ClearSkipped(&left, mb.lumaMode == kZVp8BPred);
        }
        Reconstruct(f, mbx, mby, mb);
        ClearCoefficients(&mb);
        bool inner = mb.lumaMode == kZVp8BPred || mb.residual;
        f->info[mby * f->mbCols + mbx] =
            uint8_t(mb.segment | mb.lumaMode << 2 | (inner ? kZVp8InfoInner : 0));
    }
    *modeReader = localModes;
    *tokenReader = localTokens;
}
