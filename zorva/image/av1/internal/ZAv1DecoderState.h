// ZAv1DecoderState: everything one decode works on, allocated zero-filled
// once per ZAv1Decode and freed at every exit. Fields carry the standard's
// names. The state owns every buffer it points to (ZAv1ReleaseBuffers).
//
// Per-cell maps hold one entry per 4x4 luma cell at row * MiStride + column;
// MiStride and MiRowCount are MiCols and MiRows rounded up to a multiple of
// 32, plus 8.
#pragma once

#include "ZAv1CdfContext.h"
#include "ZAv1SequenceHeader.h"

#include <cstdint>

struct ZAv1BitReader;
struct ZAv1DecodeObserver;

struct ZAv1DecoderState {
    // The sequence header in force for the current frame.
    ZAv1SequenceHeader seq;

    // Frame header.
    uint8_t SeenFrameHeader, show_frame, showable_frame, frame_type, FrameIsIntra;
    uint8_t error_resilient_mode, disable_cdf_update, disable_frame_end_update_cdf;
    uint8_t allow_screen_content_tools, force_integer_mv, allow_intrabc;
    uint8_t temporal_id, spatial_id; // of the OBU carrying the frame header
    int32_t FrameWidth, FrameHeight, UpscaledWidth, RenderWidth, RenderHeight;
    uint8_t use_superres;
    int32_t SuperresDenom, MiCols, MiRows, MiStride, MiRowCount;

    // Tile layout.
    int32_t TileCols, TileRows, TileColsLog2, TileRowsLog2, TileSizeBytes;
    int32_t context_update_tile_id;
    int32_t MiColStarts[65], MiRowStarts[65];

    // Quantisation.
    int32_t base_q_idx, DeltaQYDc, DeltaQUDc, DeltaQUAc, DeltaQVDc, DeltaQVAc;
    uint8_t using_qmatrix;
    int32_t qm_y, qm_u, qm_v;
    int32_t SegQMLevel[3][8];

    // Segmentation.
    uint8_t segmentation_enabled, segmentation_update_map, SegIdPreSkip;
    int32_t LastActiveSegId;
    uint8_t FeatureEnabled[8][8];
    int16_t FeatureData[8][8];
    uint8_t LosslessArray[8], CodedLossless, AllLossless;

    // Quantiser and loop-filter deltas.
    uint8_t delta_q_present;
    int32_t delta_q_res;
    uint8_t delta_lf_present;
    int32_t delta_lf_res;
    uint8_t delta_lf_multi;

    // Loop filter.
    int32_t loop_filter_level[4], loop_filter_sharpness;
    uint8_t loop_filter_delta_enabled;
    int32_t loop_filter_ref_deltas[8], loop_filter_mode_deltas[2];

    // CDEF; of each strength array the first 1 << cdef_bits entries are used.
    int32_t cdef_damping, cdef_bits;
    int32_t cdef_y_pri_strength[16], cdef_y_sec_strength[16];
    int32_t cdef_uv_pri_strength[16], cdef_uv_sec_strength[16];

    // Loop restoration and transform mode.
    uint8_t UsesLr;
    int32_t FrameRestorationType[3], LoopRestorationSize[3];
    int32_t TxMode; // ONLY_4X4, TX_MODE_LARGEST or TX_MODE_SELECT
    uint8_t reduced_tx_set;

    // Current tile.
    int32_t MiRowStart, MiRowEnd, MiColStart, MiColEnd, CurrentQIndex;
    uint8_t ReadDeltas;
    int32_t DeltaLF[4];
    int32_t RefSgrXqd[3][2];
    int32_t RefLrWiener[3][2][3];

    // Current block.
    int32_t MiRow, MiCol, MiSize;
    uint8_t HasChroma, AvailU, AvailL, AvailUChroma, AvailLChroma;
    int32_t segment_id;
    uint8_t Lossless, skip, is_inter, use_intrabc;
    int32_t YMode, UVMode, AngleDeltaY, AngleDeltaUV, CflAlphaU, CflAlphaV;
    int32_t PaletteSizeY, PaletteSizeUV;
    uint16_t palette_colors_y[8], palette_colors_u[8], palette_colors_v[8];
    uint8_t ColorMapY[64 * 64], ColorMapUV[64 * 64]; // row stride 64
    uint8_t use_filter_intra;
    int32_t filter_intra_mode, TxSize;
    int32_t MaxLumaW, MaxLumaH, PlaneTxType; // reconstruction's working fields
    int16_t Mv[2];                           // row, column in 1/8 sample
    uint8_t Unsupported;                     // a block needed a step this decoder cannot carry out

    // Decoded flags of the current superblock's 4x4 plane cells, indices
    // offset by one so that row and column -1 exist.
    uint8_t BlockDecoded[3][36][36];

    // One transform block's levels (row stride min(w, 32)), dequantised
    // coefficients and residual (row stride 64).
    int32_t Quant[1024];
    int32_t QuantRows, QuantCols; // Quant's levels lie within these first rows and columns
    int32_t Dequant[64 * 64];
    int32_t Residual[64 * 64];
    // Intra block copy's horizontal pass: up to 128 + 7 rows of 128.
    int32_t BlockCopyRows[135 * 128];

    // CDFs: the frame's, the tile's working set and the saved set.
    ZAv1CdfContext* FrameCdfs;
    ZAv1CdfContext* TileCdfs;
    ZAv1CdfContext* SavedCdfs;

    // Per-cell maps.
    uint8_t *MiSizes, *Skips, *SegmentIds, *IsInters, *YModes, *UVModes;
    uint8_t *InterTxSizes, *TxTypes;
    uint8_t* LoopfilterTxSizes[3]; // per plane, one byte per 4x4 plane cell
    uint8_t* cdef_idx;             // 255 stands for -1
    int8_t* DeltaLFs;              // four per cell
    uint8_t* PaletteSizes;         // Y and UV per cell; screen content only
    uint16_t* PaletteColors;       // eight Y then eight U per cell; screen content only
    int16_t* Mvs;                  // row and column per cell

    // Coefficient contexts per plane: above per 4-sample column, left per row.
    uint8_t *AboveLevelContext[3], *AboveDcContext[3];
    uint8_t *LeftLevelContext[3], *LeftDcContext[3];

    // Loop restoration units per plane, unitRow * LrUnitCols + unitCol.
    int32_t LrUnitRows[3], LrUnitCols[3];
    uint8_t* LrType[3];
    int8_t* LrWiener[3]; // [pass][3] per unit
    uint8_t* LrSgrSet[3];
    int8_t* LrSgrXqd[3]; // two per unit

    // Sample planes (16-bit at every depth); sample (0, 0) first. The
    // current frame's are the data of detached ZBytes blocks (released with
    // ZAv1ReleaseSampleBlock), so the output can take them over.
    int32_t PlaneStride[3], PlaneRows[3];
    uint16_t* CurrFrame[3];
    uint16_t* FilteredFrame[3]; // only with CDEF, loop restoration or superres

    const ZAv1DecodeObserver* Observer; // may be null
};

// The uncompressed header of a KEY_FRAME or INTRA_ONLY_FRAME at the reader's
// position; then ZAv1AllocateFrame and the default CDFs. False for other
// frame types, out-of-range sizes, a read past the end or failed memory.
bool ZAv1ParseFrameHeader(ZAv1DecoderState* s, ZAv1BitReader* r);
// Releases every buffer, then allocates the frame's from MiCols, MiRows and
// the header; false when a limit is passed or memory fails.
bool ZAv1AllocateFrame(ZAv1DecoderState* s);
void ZAv1ReleaseBuffers(ZAv1DecoderState* s);
// Releases one CurrFrame plane (null is ignored) and sets it to null.
void ZAv1ReleaseSampleBlock(uint16_t** plane);

// Map helpers.
inline int32_t ZAv1Cell(const ZAv1DecoderState* s, int32_t row, int32_t col) {
    return row * s->MiStride + col;
}
