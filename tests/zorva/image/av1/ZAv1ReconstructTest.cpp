// Dequantisation, the 2-D inverse transform and the residual's addition,
// on a hand-set decoder state: flat DC blocks of every size and bit depth
// against a double-precision model, the flips, lossless blocks and clamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1Tables.h"
#include "generated/ZAv1ReconTables.h"

namespace {

// Places a few levels in a zero-filled decoder state, runs ZAv1Reconstruct on one block and reads
// the samples back from a plane owned by the fixture. Lone DC blocks are compared with a
// floating-point estimate, and flipped types with the mirrored output of their unflipped twins.
// The remaining tests cover the lossless path, clipping at both ends of the sample range and the
// quantizer matrix. Transform type, levels and any flags must be set before the call, because the
// state is the only way to pass them in.
constexpr int kReconstructStride = 160;

// Owns the state through calloc and free, while the samples belong to the vector. CurrFrame[0]
// points into that vector, so plane must not be resized or reassigned to other storage while the
// state is in use.
struct Fixture {
    ZAv1DecoderState* s;
    std::vector<uint16_t> plane;

    explicit Fixture(int bitDepth, uint16_t fill)
        : plane(size_t(kReconstructStride) * kReconstructStride, fill) {
        // Zeroed memory means that fields the tests leave alone read as zero, including the
        // remaining levels, Lossless and using_qmatrix.
        s = static_cast<ZAv1DecoderState*>(calloc(1, sizeof(ZAv1DecoderState)));
        s->seq.BitDepth = uint8_t(bitDepth);
        s->base_q_idx = 100;
        s->CurrFrame[0] = plane.data();
        s->QuantRows = s->QuantCols = 32; // levels may sit anywhere
        s->PlaneStride[0] = kReconstructStride;
    }
    ~Fixture() { free(s); }
    uint16_t At(int x, int y) const { return plane[size_t(y) * kReconstructStride + x]; }
};

// The divisor applied when levels are dequantised, chosen by block area. 16x16 (256) gives 1,
// 16x32 (512) and 32x32 (1024) give 2, and 32x64 (2048) gives 4.
int Denom(int txSz) {
    int area = Tx_Width[txSz] * Tx_Height[txSz];
    return area > 1024 ? 4 : area >= 512 ? 2 : 1;
}

TEST(ZAv1Reconstruct, DcOnlyBlockIsFlatAndMatchesTheModelAtEveryDepth) {
    for (int depth : {8, 10, 12})
        for (int txSz = 0; txSz < TX_SIZES_ALL; txSz++) {
            Fixture f(depth, uint16_t(1 << (depth - 1)));
            f.s->PlaneTxType = DCT_DCT;
            f.s->Quant[0] = 9;
            ZAv1Reconstruct(f.s, 0, 8, 8, txSz);
            int w = Tx_Width[txSz], h = Tx_Height[txSz];
            // The table row is 0, 1 or 2 for depths 8, 10 and 12, and column 100 is the base_q_idx
            // set by the fixture. The two have to change together.
            double dq = std::trunc(9.0 * Dc_Qlookup[(depth - 8) >> 1][100] / Denom(txSz));
            // Only blocks whose sides differ by a factor of two get the extra scaling by the
            // square root of one half: 8x16 does, 4x16 does not.
            bool rect = std::abs(Tx_Width_Log2[txSz] - Tx_Height_Log2[txSz]) == 1;
            // The factor 0.5 is the DC gain of the two passes, the square root of one half in
            // each. The divisions are the row pass's shift, which depends on the size, and the
            // column pass's shift of 4.
            double value =
                dq * (rect ? std::sqrt(0.5) : 1) * 0.5 / (1 << Transform_Row_Shift[txSz]) / 16;
            double expected = (1 << (depth - 1)) + value;
            // The tolerance of 1.5 against the model absorbs the integer rounding, but it applies
            // to this one sample only. The others must equal it exactly, which is what proves the
            // block flat.
            int first = f.At(8, 8);
            EXPECT_NEAR(first, expected, 1.5) << "depth " << depth << " txSz " << txSz;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(f.At(8 + x, 8 + y), first) << txSz;
            EXPECT_EQ(f.At(8 + w, 8), 1 << (depth - 1)) << "wrote past the block";
            EXPECT_EQ(f.At(8, 8 + h), 1 << (depth - 1)) << "wrote past the block";
        }
}

// The residual of each flipped type is its unflipped twin mirrored.
TEST(ZAv1Reconstruct, FlipsMirrorTheResidual) {
    struct Flip {
        int flipped, plain;
        bool rows, cols;
    } flips[] = {
        {FLIPADST_FLIPADST, ADST_ADST, true, true}, {FLIPADST_DCT, ADST_DCT, true, false},
        {DCT_FLIPADST, DCT_ADST, false, true},      {FLIPADST_ADST, ADST_ADST, true, false},
        {ADST_FLIPADST, ADST_ADST, false, true},    {V_FLIPADST, V_ADST, true, false},
        {H_FLIPADST, H_ADST, false, true}};
    for (int txSz : {TX_4X4, TX_8X8, TX_16X16, TX_8X16, TX_16X4})
        for (const Flip& c : flips) {
            Fixture a(8, 128), b(8, 128);
            // The pattern runs -5, -1, 3 and so on within -5 to 5. Mixed signs and sizes give a
            // residual without symmetry, so a missing or wrong flip cannot pass unnoticed.
            for (int i = 0; i < 12; i++)
                a.s->Quant[i] = b.s->Quant[i] = (i * 37) % 11 - 5;
            a.s->PlaneTxType = c.flipped;
            b.s->PlaneTxType = c.plain;
            ZAv1Reconstruct(a.s, 0, 0, 0, txSz);
            ZAv1Reconstruct(b.s, 0, 0, 0, txSz);
            int w = Tx_Width[txSz], h = Tx_Height[txSz];
            // Both planes start from the same flat 128, so mirroring the residual mirrors the
            // samples too. With rows flipped in a 4x4 block, row 0 must equal row 3 of the twin.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(a.At(x, y), b.At(c.cols ? w - 1 - x : x, c.rows ? h - 1 - y : y))
                        << "type " << c.flipped << " txSz " << txSz;
        }
}

TEST(ZAv1Reconstruct, LosslessUsesTheWalshHadamardTransform) {
    Fixture f(8, 100);
    f.s->Lossless = 1;
    // This replaces the fixture's index of 100, since the expected samples depend on the step at
    // index 0.
    f.s->base_q_idx = 0;
    f.s->PlaneTxType = DCT_DCT;
    // Quantizer index 0 has a step of 4, so a level of 40 is a DC of 160:
    // the flat residual 10 with no rounding shift.
    f.s->Quant[0] = 40;
    ZAv1Reconstruct(f.s, 0, 0, 0, TX_4X4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(f.At(x, y), 110);
}

TEST(ZAv1Reconstruct, HugeLevelsAreClampedAndSamplesClipped) {
    for (int depth : {8, 12}) {
        // The plane starts at 0, so the residual has to cross the whole range, up to 4095 at 12
        // bits, before clipping can produce the expected value. The second fixture does the same
        // downwards from the top.
        Fixture f(depth, 0);
        f.s->PlaneTxType = DCT_DCT;
        f.s->Quant[0] = 0xFFFFF;
        ZAv1Reconstruct(f.s, 0, 0, 0, TX_8X8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(f.At(x, y), (1 << depth) - 1) << depth;
        Fixture g(depth, uint16_t((1 << depth) - 1));
        g.s->PlaneTxType = DCT_DCT;
        g.s->Quant[0] = -0xFFFFF;
        ZAv1Reconstruct(g.s, 0, 0, 0, TX_8X8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(g.At(x, y), 0) << depth;
    }
}

TEST(ZAv1Reconstruct, QuantizerMatrixScalesOnlyNonIdentityTypes) {
    // Level 0 of the matrix weights the DC of an 8x8 below 32, so a DC block
    // comes out weaker than without the matrix; IDTX ignores the matrix.
    for (int type : {DCT_DCT, IDTX}) {
        Fixture plain(8, 128), weighted(8, 128);
        for (Fixture* f : {&plain, &weighted}) {
            f->s->PlaneTxType = type;
            // Levels are stored row by row with eight to a row here, so index 9 is row 1, column
            // 1.
            f->s->Quant[9] = 20;
        }
        weighted.s->using_qmatrix = 1;
        weighted.s->SegQMLevel[0][0] = 0;
        ZAv1Reconstruct(plain.s, 0, 0, 0, TX_8X8);
        ZAv1Reconstruct(weighted.s, 0, 0, 0, TX_8X8);
        // Samples are two bytes each, hence the factor of 2. The comparison covers the whole plane
        // and works both ways: IDTX must give identical planes and DCT_DCT must give different
        // ones.
        bool same = memcmp(plain.plane.data(), weighted.plane.data(), plain.plane.size() * 2) == 0;
        EXPECT_EQ(same, type == IDTX) << type;
    }
}

} // namespace
