// The generated tables: dimensions as the standard declares them, the CDF
// block's layout and every default CDF's invariants.
#include "ZAv1Tables.h"
#include "ZAv1CdfContext.h"
#include "ZAv1Constants.h"
#include "ZAv1DefaultCdfs.h"
#include "ZAv1FilterTables.h"
#include "ZAv1PredictionTables.h"
#include "ZAv1ReconTables.h"

#include <gtest/gtest.h>

// These run at compile time, so a table with a missing or extra row stops the build. A bare sizeof
// equals the entry count only where entries are one byte wide; a trailing factor of 2 marks
// two-byte entries.
static_assert(sizeof(Mi_Width_Log2) == BLOCK_SIZES);
static_assert(sizeof(Partition_Subsize) == 10 * BLOCK_SIZES);
static_assert(sizeof(Subsampled_Size) == BLOCK_SIZES * 4);
static_assert(sizeof(Split_Tx_Size) == TX_SIZES_ALL);
static_assert(sizeof(Sgr_Params) / sizeof(Sgr_Params[0][0]) == 16 * 4);
// The last dimension is 14, not 13, because each CDF stores one more entry than it has symbols: 13
// modes plus the adaptation counter, 5 * 5 * 14 * 2 = 700 bytes.
static_assert(sizeof(Default_Intra_Frame_Y_Mode_Cdf) == 5 * 5 * 14 * 2);
static_assert(sizeof(Default_Coeff_Base_Cdf) == 4 * 5 * 2 * 42 * 5 * 2);
static_assert(sizeof(Default_Coeff_Br_Cdf) == 4 * 5 * 2 * 21 * 5 * 2);
static_assert(sizeof(Default_Eob_Pt_1024_Cdf) == 4 * 2 * 12 * 2);
static_assert(sizeof(Cos128_Lookup) / sizeof(Cos128_Lookup[0]) == 65);
static_assert(sizeof(Transform_Row_Shift) == TX_SIZES_ALL);
static_assert(sizeof(Qm_Offset) / sizeof(Qm_Offset[0]) == TX_SIZES_ALL);
static_assert(sizeof(Dc_Qlookup) == 3 * 256 * 2 && sizeof(Ac_Qlookup) == 3 * 256 * 2);
static_assert(sizeof(Quantizer_Matrix) == 15 * 2 * 3344);
static_assert(sizeof(Coeff_Base_Ctx_Offset) == TX_SIZES_ALL * 5 * 5);
static_assert(sizeof(Default_Scan_32x32) / sizeof(Default_Scan_32x32[0]) == 1024);
static_assert(sizeof(Sig_Ref_Diff_Offset) == 3 * SIG_REF_DIFF_OFFSET_NUM * 2);
static_assert(sizeof(Adjusted_Tx_Size) == TX_SIZES_ALL);
static_assert(sizeof(Mode_To_Angle) == INTRA_MODES);
static_assert(sizeof(Sm_Weights_Tx_64x64) == 64);
static_assert(sizeof(Intra_Filter_Taps) == 5 * 8 * 7);
static_assert(sizeof(Subpel_Filters) == 6 * 16 * 8 * 2);
static_assert(sizeof(Cdef_Directions) == 8 * 2 * 2);
static_assert(sizeof(Upscale_Filter) == SUPERRES_FILTER_SHIFTS * SUPERRES_FILTER_TAPS * 2);

TEST(ZAv1Tables, CdfBlockLayout) {
    int32_t next = 0, cdfs = 0;
    for (int32_t i = 0; i < kZAv1CdfLayoutCount; i++) {
        const ZAv1CdfArrayInfo& a = kZAv1CdfLayout[i];
        SCOPED_TRACE(a.name);
        // Offsets count 16-bit entries, not bytes. Each array must start exactly where the one
        // before it ended, so a gap, an overlap or a reordered entry fails here. Three CDFs of 4
        // symbols, for instance, take 3 * 5 = 15 entries.
        EXPECT_EQ(a.offset, next);
        EXPECT_GT(a.count, 0);
        next = a.offset + a.count * (a.symbols + 1);
        cdfs += a.count;
    }
    EXPECT_EQ(next, kZAv1CdfEntries);
    EXPECT_EQ(next, 6526);
    EXPECT_EQ(kZAv1CdfLayout[0].offset, 0);
    EXPECT_STREQ(kZAv1CdfLayout[kZAv1CdfLayoutCount - 1].name, "CoeffBrCdf");
    EXPECT_EQ(cdfs, 1224); // CDF arrays of all sizes in the block
}

TEST(ZAv1Tables, EveryDefaultCdfIsACdf) {
    ZAv1CdfContext c;
    // The standard picks the default coefficient CDFs from four ranges of the base quantizer index
    // (up to 20, 60, 120 and above), and these values fall one in each.
    for (int32_t q : {0, 40, 100, 200}) {
        SCOPED_TRACE(q);
        ZAv1InitCdfs(&c, q);
        // Reads the whole context as one flat run of 16-bit entries, which relies on the CDF block
        // starting at the beginning of the struct and having no padding.
        const uint16_t* base = reinterpret_cast<const uint16_t*>(&c);
        for (int32_t i = 0; i < kZAv1CdfLayoutCount; i++) {
            const ZAv1CdfArrayInfo& a = kZAv1CdfLayout[i];
            for (int32_t n = 0; n < a.count; n++) {
                const uint16_t* cdf = base + a.offset + n * (a.symbols + 1);
                SCOPED_TRACE(testing::Message() << a.name << " #" << n);
                // Values are cumulative, so a first entry of zero, or two equal neighbours, would
                // leave a symbol with no probability. A valid two-symbol CDF is {16384, 32768, 0}.
                EXPECT_GT(cdf[0], 0);
                for (int s = 1; s < a.symbols; s++)
                    EXPECT_LT(cdf[s - 1], cdf[s]);
                EXPECT_EQ(cdf[a.symbols - 1], 32768);
                // The slot after the last symbol counts adaptations and has to start from zero.
                EXPECT_EQ(cdf[a.symbols], 0);
            }
        }
    }
}

TEST(ZAv1Tables, BlockAndTransformTablesAgree) {
    for (int b = 0; b < BLOCK_SIZES; b++) {
        EXPECT_EQ(Num_4x4_Blocks_Wide[b], 1 << Mi_Width_Log2[b]) << b;
        EXPECT_EQ(Num_4x4_Blocks_High[b], 1 << Mi_Height_Log2[b]) << b;
        int tx = Max_Tx_Size_Rect[b];
        // An upper bound, not equality: a 128x128 block still has a largest transform of 64x64.
        EXPECT_LE(Tx_Width[tx], 4 * Num_4x4_Blocks_Wide[b]) << b;
        EXPECT_LE(Tx_Height[tx], 4 * Num_4x4_Blocks_High[b]) << b;
    }
    for (int t = 0; t < TX_SIZES_ALL; t++) {
        EXPECT_EQ(Tx_Width[t], 1 << Tx_Width_Log2[t]) << t;
        EXPECT_EQ(Tx_Height[t], 1 << Tx_Height_Log2[t]) << t;
        int s = Split_Tx_Size[t];
        // The smallest transform has nothing smaller to split into, so the strict area check
        // leaves it out.
        if (t != TX_4X4) {
            EXPECT_LT(Tx_Width[s] * Tx_Height[s], Tx_Width[t] * Tx_Height[t]) << t;
        }
    }
    // The source lacks a comma in Split_Tx_Size after TX_32X32; the entries
    // around it must still land where they belong.
    EXPECT_EQ(Split_Tx_Size[TX_64X32], TX_32X32);
    // Only the long side is halved here, which the area check alone would not prove.
    EXPECT_EQ(Split_Tx_Size[TX_4X16], TX_4X8);
    EXPECT_EQ(Partition_Subsize[PARTITION_SPLIT][BLOCK_128X128], BLOCK_64X64);
    EXPECT_EQ(Partition_Subsize[PARTITION_VERT_4][BLOCK_64X64], BLOCK_16X64);
    EXPECT_EQ(Partition_Subsize[PARTITION_HORZ][BLOCK_4X4], BLOCK_INVALID);
}
