// The frame's buffers, sized from MiCols and MiRows after each frame header.
#include "ZAlloc.h"
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZBytes.h"
#include "ZSysMemory.h"

#include <cstring>

namespace {

// Checked before any allocation, so the multiples of the cell count used below stay far inside 64
// bits.
constexpr int64_t kMaxCells = 33554431;
// At two bytes a sample this is 2^30 bytes, which still fits the int32_t size AllocateSamples
// passes to ZBytes.
constexpr int64_t kMaxPlaneSamples = 536870912;

template <class T>
void Release(T*& p) {
    ZFree(p);
    p = nullptr;
}

// The memory comes zeroed. On failure p is null and earlier buffers stay in the state, where
// ZAv1ReleaseBuffers finds them.
template <class T>
bool Allocate(T*& p, int64_t count) {
    p = static_cast<T*>(ZCalloc(1, uint64_t(count) * sizeof(T)));
    return p != nullptr;
}

// Rounds up to a multiple of 32 cells and adds 8 spare ones, so code may look slightly past the
// frame's edge: 33 gives 64 + 8 = 72.
int32_t RoundedCells(int32_t mi) {
    return ((mi + 31) & ~31) + 8;
}

// Rounds to the nearest count, so the last unit may be up to half a unit larger or smaller. With
// units of 64, a size of 90 gives 1 and 100 gives 2; a tiny frame still gets one.
int32_t CountUnits(int32_t unitSize, int32_t frameSize) {
    int32_t units = (frameSize + (unitSize >> 1)) / unitSize;
    return units > 1 ? units : 1;
}

bool AllocateCellMaps(ZAv1DecoderState* s, int64_t cells) {
    bool ok = Allocate(s->MiSizes, cells) && Allocate(s->Skips, cells) &&
              Allocate(s->SegmentIds, cells) && Allocate(s->IsInters, cells) &&
              Allocate(s->YModes, cells) && Allocate(s->UVModes, cells) &&
              Allocate(s->InterTxSizes, cells) && Allocate(s->TxTypes, cells) &&
              Allocate(s->cdef_idx, cells) && Allocate(s->DeltaLFs, cells * 4) &&
              Allocate(s->Mvs, cells * 2);
    if (!ok) return false;
    // 255 means no index was set, and ZAv1Cdef leaves such blocks alone. The zero from Allocate
    // would be a valid index.
    memset(s->cdef_idx, 255, size_t(cells));
    // Without screen content tools the palette arrays stay null, so they may be touched only when
    // that flag is set.
    if (!s->allow_screen_content_tools) return true;
    return Allocate(s->PaletteSizes, cells * 2) && Allocate(s->PaletteColors, cells * 16);
}

bool AllocateRestorationUnits(ZAv1DecoderState* s, int plane, int subX, int subY) {
    int32_t size = s->LoopRestorationSize[plane];
    // A plane without restoration succeeds with null arrays and the zero unit counts left by
    // ZAv1ReleaseBuffers.
    if (!s->UsesLr || s->FrameRestorationType[plane] == RESTORE_NONE || size <= 0) return true;
    // Adding subY before the shift rounds odd sizes up: 1081 luma rows give 541 chroma rows.
    // Columns use the upscaled width because restoration runs after super-resolution.
    s->LrUnitRows[plane] = CountUnits(size, (s->FrameHeight + subY) >> subY);
    s->LrUnitCols[plane] = CountUnits(size, (s->UpscaledWidth + subX) >> subX);
    int64_t units = int64_t(s->LrUnitRows[plane]) * s->LrUnitCols[plane];
    return Allocate(s->LrType[plane], units) && Allocate(s->LrWiener[plane], units * 6) &&
           Allocate(s->LrSgrSet[plane], units) && Allocate(s->LrSgrXqd[plane], units * 2);
}

// A zero-filled sample plane of `rows` x `width` (a damaged stream may read
// samples no block wrote; they must never be stale memory). The current
// frame's planes are byte blocks the output takes over, advised for large
// pages before the clearing touches them; the filtered ones plain blocks.
bool AllocateSamples(uint16_t*& p, int64_t width, int64_t rows, bool byteBlock) {
    uint64_t bytes = uint64_t(width * rows) * sizeof(uint16_t);
    if (!byteBlock) return Allocate(p, width * rows);
    // DetachData leaves the raw pointer as owner of the block, which must go back through
    // ZAv1ReleaseSampleBlock and not through Release.
    p = reinterpret_cast<uint16_t*>(ZBytes::WithSize(int32_t(bytes), false).DetachData());
    if (!p) return false;
    ZSysAdviseLargePages(p, bytes);
    memset(p, 0, size_t(bytes));
    return true;
}

bool AllocatePlane(ZAv1DecoderState* s, int plane) {
    int subX = plane ? s->seq.subsampling_x : 0;
    int subY = plane ? s->seq.subsampling_y : 0;
    int64_t cellsWide = int64_t(s->MiStride) * 4;
    // With super-resolution the upscaled row can be wider than the coded cells, and the same plane
    // layout must hold both.
    int64_t wide = cellsWide > s->UpscaledWidth ? cellsWide : s->UpscaledWidth;
    // The 64 extra samples are added after subsampling. A stride of 40 cells is 160 luma samples,
    // so a halved chroma plane gets 80 + 64 = 144.
    int64_t width = (wide >> subX) + 64;
    int64_t rows = ((int64_t(s->MiRowCount) * 4) >> subY) + 64;
    if (width * rows > kMaxPlaneSamples) return false;
    s->PlaneStride[plane] = int32_t(width);
    s->PlaneRows[plane] = int32_t(rows);
    if (!Allocate(s->LoopfilterTxSizes[plane], int64_t(s->MiStride) * s->MiRowCount) ||
        !Allocate(s->AboveLevelContext[plane], s->MiStride) ||
        !Allocate(s->AboveDcContext[plane], s->MiStride) ||
        !Allocate(s->LeftLevelContext[plane], s->MiRowCount) ||
        !Allocate(s->LeftDcContext[plane], s->MiRowCount) ||
        !AllocateSamples(s->CurrFrame[plane], width, rows, true))
        return false;
    // FilteredFrame stays null when none of these stages is on; ZAv1Cdef writes to it without a
    // check.
    bool filtered = s->seq.enable_cdef || s->UsesLr || s->use_superres;
    if (filtered && !AllocateSamples(s->FilteredFrame[plane], width, rows, false)) return false;
    return AllocateRestorationUnits(s, plane, subX, subY);
}

} // namespace

// Gives the block back to a ZBytes, whose destructor frees it the way it was made. A null plane is
// left as it is.
void ZAv1ReleaseSampleBlock(uint16_t** plane) {
    if (!*plane) return;
    ZBytes block;
    block.AttachData(reinterpret_cast<uint8_t*>(*plane));
    *plane = nullptr;
}

void ZAv1ReleaseBuffers(ZAv1DecoderState* s) {
    Release(s->FrameCdfs);
    Release(s->TileCdfs);
    Release(s->SavedCdfs);
    uint8_t** maps[] = {&s->MiSizes,  &s->Skips,       &s->SegmentIds,   &s->IsInters,
                        &s->YModes,   &s->UVModes,     &s->InterTxSizes, &s->TxTypes,
                        &s->cdef_idx, &s->PaletteSizes};
    for (uint8_t** map : maps)
        Release(*map);
    Release(s->DeltaLFs);
    Release(s->PaletteColors);
    Release(s->Mvs);
    // Covers three planes whatever NumPlanes says now, since the previous frame may have had more
    // planes than the new header.
    for (int p = 0; p < 3; p++) {
        Release(s->LoopfilterTxSizes[p]);
        Release(s->AboveLevelContext[p]);
        Release(s->AboveDcContext[p]);
        Release(s->LeftLevelContext[p]);
        Release(s->LeftDcContext[p]);
        Release(s->LrType[p]);
        Release(s->LrWiener[p]);
        Release(s->LrSgrSet[p]);
        Release(s->LrSgrXqd[p]);
        ZAv1ReleaseSampleBlock(&s->CurrFrame[p]);
        Release(s->FilteredFrame[p]);
        s->LrUnitRows[p] = s->LrUnitCols[p] = 0;
        s->PlaneStride[p] = s->PlaneRows[p] = 0;
    }
}

// Drops the previous frame's buffers first, so nothing in them survives the call. On false the
// state may be partly filled and must not be decoded into; the next call or ZAv1ReleaseBuffers
// clears it.
bool ZAv1AllocateFrame(ZAv1DecoderState* s) {
    ZAv1ReleaseBuffers(s);
    s->MiStride = RoundedCells(s->MiCols);
    s->MiRowCount = RoundedCells(s->MiRows);
    // Widened before the product so that huge dimensions reach the limit check without overflow.
    int64_t cells = int64_t(s->MiStride) * s->MiRowCount;
    if (cells > kMaxCells) return false;
    if (!Allocate(s->FrameCdfs, 1) || !Allocate(s->TileCdfs, 1) || !Allocate(s->SavedCdfs, 1))
        return false;
    if (!AllocateCellMaps(s, cells)) return false;
    for (int plane = 0; plane < s->seq.NumPlanes; plane++)
        if (!AllocatePlane(s, plane)) return false;
    return true;
}
