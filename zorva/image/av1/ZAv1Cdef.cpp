// CDEF: deringing of each 8x8 block along its detected direction. Taps
// read the deblocked current planes and skip positions outside the frame's
// cells; results go to the filtered planes.
#include "ZAv1CdefKernels.h"
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1FilterTables.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"

#include <cstring>

namespace {

// r and c count 4x4 cells, so the block is two cells each way. It is left alone when all four are
// skipped; r + 1 or c + 1 may lie past the frame, in the spare cells of the maps.
void CdefBlock(ZAv1DecoderState* s, int32_t r, int32_t c, int idx) {
    const uint8_t* skips = s->Skips;
    if (skips[ZAv1Cell(s, r, c)] && skips[ZAv1Cell(s, r + 1, c)] && skips[ZAv1Cell(s, r, c + 1)] &&
        skips[ZAv1Cell(s, r + 1, c + 1)])
        return;
    // These defaults stand when no search runs; the primary strengths are then zero, so the
    // direction has no effect.
    int yDir = 0;
    int32_t var = 0;
    // The direction only matters to a primary strength.
    if (s->cdef_y_pri_strength[idx] || (s->seq.NumPlanes > 1 && s->cdef_uv_pri_strength[idx]))
        ZAv1CdefDirection(s, r, c, &yDir, &var);
    // Strengths and damping are coded for 8-bit samples and scaled to the real depth: at 10 bits a
    // strength of 4 becomes 16.
    int shift = s->seq.BitDepth - 8;
    int priStr = s->cdef_y_pri_strength[idx] << shift;
    int secStr = s->cdef_y_sec_strength[idx] << shift;
    // Taken before the variance adjustment, so the secondary taps keep the found direction even if
    // the primary strength then drops to 0.
    int dir = priStr == 0 ? 0 : yDir;
    int varStr = (var >> 6) ? ZAv1FloorLog2(uint32_t(var >> 6)) : 0;
    if (varStr > 12) varStr = 12;
    // Luma's primary strength grows with how clearly directed the block is. For var 1024, varStr
    // is 4 and strength 4 becomes (4 * 8 + 8) >> 4 = 2; varStr 12 keeps it whole.
    priStr = var ? (priStr * (4 + varStr) + 8) >> 4 : 0;
    int damping = s->cdef_damping + shift;
    ZAv1CdefFilter(s, 0, r, c, priStr, secStr, damping, dir);
    if (s->seq.NumPlanes == 1) return;
    priStr = s->cdef_uv_pri_strength[idx] << shift;
    secStr = s->cdef_uv_sec_strength[idx] << shift;
    // Chroma skips the variance step and reuses luma's direction, remapped because unequal
    // subsampling changes the angle.
    dir = priStr == 0 ? 0 : Cdef_Uv_Dir[s->seq.subsampling_x][s->seq.subsampling_y][yDir];
    ZAv1CdefFilter(s, 1, r, c, priStr, secStr, damping - 1, dir);
    ZAv1CdefFilter(s, 2, r, c, priStr, secStr, damping - 1, dir);
}

} // namespace

void ZAv1CdefDirection(const ZAv1DecoderState* s, int32_t row, int32_t col, int* yDir,
                       int32_t* var) {
    int32_t stride = s->PlaneStride[0];
    const uint16_t* p = s->CurrFrame[0] + int64_t(row * 4) * stride + col * 4;
    ZAv1ChooseCdefKernels().direction(p, stride, s->seq.BitDepth, yDir, var);
}

void ZAv1CdefFilter(ZAv1DecoderState* s, int plane, int32_t row, int32_t col, int priStr,
                    int secStr, int damping, int dir) {
    // Without strength every sample keeps its value.
    if (!priStr && !secStr) return;
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    int32_t stride = s->PlaneStride[plane];
    int32_t x0 = (col * 4) >> subX, y0 = (row * 4) >> subY;
    int64_t at = int64_t(y0) * stride + x0;
    ZAv1CdefArea a;
    a.cur = s->CurrFrame[plane] + at;
    a.out = s->FilteredFrame[plane] + at;
    a.stride = a.outStride = stride;
    a.padded = false;
    a.w = 8 >> subX;
    a.h = 8 >> subY;
    a.bitDepth = s->seq.BitDepth;
    a.priStr = priStr;
    a.secStr = secStr;
    a.damping = damping;
    a.dir = dir;
    // Taps count only inside the frame's cells.
    a.top = y0;
    a.left = x0;
    // The margins count samples between the block and the edge of the cells. They turn negative if
    // the block crosses it: MiRows 5 and row 4 give 20 - 16 - 8 = -4 in luma.
    a.bottom = ((s->MiRows * 4) >> subY) - y0 - a.h;
    a.right = ((s->MiCols * 4) >> subX) - x0 - a.w;
    ZAv1CdefFilterFn filter = ZAv1ChooseCdefKernels().filter;
    // Taps reach at most two samples each way, so with this much room the filter needs no edge
    // handling.
    if (a.top >= 2 && a.left >= 2 && a.bottom >= 2 && a.right >= 2) {
        filter(a);
        return;
    }
    ZAv1CdefPadBuffer buffer;
    ZAv1CdefArea padded;
    // Near an edge the block is filtered from a bordered copy. Negative margins make ZAv1CdefPad
    // refuse, and the plain filter then tests each tap's position.
    if (ZAv1CdefPad(a, buffer, &padded))
        filter(padded);
    else
        ZAv1CdefFilterPlain(a);
}

void ZAv1Cdef(ZAv1DecoderState* s) {
    // Blocks left alone keep their deblocked samples.
    for (int plane = 0; plane < s->seq.NumPlanes; plane++)
        memcpy(s->FilteredFrame[plane], s->CurrFrame[plane],
               size_t(s->PlaneStride[plane]) * size_t(s->PlaneRows[plane]) * 2);
    for (int32_t r = 0; r < s->MiRows; r += 2) {
        for (int32_t c = 0; c < s->MiCols; c += 2) {
            // One index serves a 64x64 area, 16 cells each way, and is stored at its top left
            // cell.
            uint8_t idx = s->cdef_idx[ZAv1Cell(s, r & ~15, c & ~15)];
            if (idx != 255) CdefBlock(s, r, c, idx);
        }
    }
}
