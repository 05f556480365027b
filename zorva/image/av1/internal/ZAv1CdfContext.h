// ZAv1CdfContext: every CDF array of the intra decoder in one block of
// 6,526 16-bit entries, so that the frame's, a tile's and the saved sets
// move with single copies (counters included). An array for N symbols holds
// N increasing cumulative values ending with 32768, then its adaptation
// counter (0 to 32). Arrays are row-major, the last index fastest.
#pragma once

#include <cstdint>

struct ZAv1CdfContext {
    uint16_t YModeCdf[5][5][14]; // above context, left context
    uint16_t UVModeCflNotAllowedCdf[13][14];
    uint16_t UVModeCflAllowedCdf[13][15];
    uint16_t AngleDeltaCdf[8][8];
    uint16_t IntrabcCdf[3];
    uint16_t PartitionW8Cdf[4][5];
    uint16_t PartitionW16Cdf[4][11];
    uint16_t PartitionW32Cdf[4][11];
    uint16_t PartitionW64Cdf[4][11];
    uint16_t PartitionW128Cdf[4][9];
    uint16_t Tx8x8Cdf[3][3];
    uint16_t Tx16x16Cdf[3][4];
    uint16_t Tx32x32Cdf[3][4];
    uint16_t Tx64x64Cdf[3][4];
    uint16_t TxfmSplitCdf[21][3];
    uint16_t FilterIntraModeCdf[6];
    uint16_t FilterIntraCdfs[22][3]; // block size
    uint16_t SegmentIdCdf[3][9];
    uint16_t SkipCdf[3][3];
    uint16_t MvJointCdf[2][5];   // MvCtx
    uint16_t MvSignCdf[2][2][3]; // MvCtx, component
    uint16_t MvClassCdf[2][2][12];
    uint16_t MvClass0BitCdf[2][2][3];
    uint16_t MvBitCdf[2][2][10][3];
    uint16_t MvClass0FrCdf[2][2][2][5];
    uint16_t MvFrCdf[2][2][5];
    uint16_t MvClass0HpCdf[2][2][3];
    uint16_t MvHpCdf[2][2][3];
    uint16_t PaletteYSizeCdf[7][8];
    uint16_t PaletteUVSizeCdf[7][8];
    uint16_t PaletteSize2YColorCdf[5][3];
    uint16_t PaletteSize3YColorCdf[5][4];
    uint16_t PaletteSize4YColorCdf[5][5];
    uint16_t PaletteSize5YColorCdf[5][6];
    uint16_t PaletteSize6YColorCdf[5][7];
    uint16_t PaletteSize7YColorCdf[5][8];
    uint16_t PaletteSize8YColorCdf[5][9];
    uint16_t PaletteSize2UVColorCdf[5][3];
    uint16_t PaletteSize3UVColorCdf[5][4];
    uint16_t PaletteSize4UVColorCdf[5][5];
    uint16_t PaletteSize5UVColorCdf[5][6];
    uint16_t PaletteSize6UVColorCdf[5][7];
    uint16_t PaletteSize7UVColorCdf[5][8];
    uint16_t PaletteSize8UVColorCdf[5][9];
    uint16_t PaletteYModeCdf[7][3][3];
    uint16_t PaletteUVModeCdf[2][3];
    uint16_t DeltaQCdf[5];
    uint16_t DeltaLFCdf[5];
    uint16_t DeltaLFMultiCdf[4][5];
    uint16_t IntraTxTypeSet1Cdf[2][13][8];
    uint16_t IntraTxTypeSet2Cdf[3][13][6];
    uint16_t InterTxTypeSet1Cdf[2][17];
    uint16_t InterTxTypeSet2Cdf[13];
    uint16_t InterTxTypeSet3Cdf[4][3];
    uint16_t CflSignCdf[9];
    uint16_t CflAlphaCdf[6][17];
    uint16_t UseWienerCdf[3];
    uint16_t UseSgrprojCdf[3];
    uint16_t RestorationTypeCdf[4];
    // Coefficient arrays, from the quantiser-dependent defaults.
    uint16_t TxbSkipCdf[5][13][3];
    uint16_t EobPt16Cdf[2][2][6];
    uint16_t EobPt32Cdf[2][2][7];
    uint16_t EobPt64Cdf[2][2][8];
    uint16_t EobPt128Cdf[2][2][9];
    uint16_t EobPt256Cdf[2][2][10];
    uint16_t EobPt512Cdf[2][11];
    uint16_t EobPt1024Cdf[2][12];
    uint16_t EobExtraCdf[5][2][9][3];
    uint16_t DcSignCdf[2][3][3];
    uint16_t CoeffBaseEobCdf[5][2][4][4];
    uint16_t CoeffBaseCdf[5][2][42][5];
    uint16_t CoeffBrCdf[4][2][21][5]; // min(txSzCtx, TX_32X32)
};

constexpr int kZAv1CdfEntries = 6526;
static_assert(sizeof(ZAv1CdfContext) == kZAv1CdfEntries * 2, "CDF block layout");

// Loads the default CDFs, counters 0; the coefficient arrays from set 0
// (base_q_idx <= 20), 1 (<= 60), 2 (<= 120) or 3.
void ZAv1InitCdfs(ZAv1CdfContext* cdfs, int32_t base_q_idx);

// One array of the block: its offset in entries, how many CDFs it holds and
// the symbols of each. The table lists every array in block order.
struct ZAv1CdfArrayInfo {
    const char* name;
    int32_t offset;
    int32_t count;
    int32_t symbols;
};
extern const ZAv1CdfArrayInfo kZAv1CdfLayout[];
extern const int32_t kZAv1CdfLayoutCount;
