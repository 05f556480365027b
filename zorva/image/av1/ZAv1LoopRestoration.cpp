// Loop restoration: each plane with a restoration type is filtered unit by
// unit within 64-row stripes (offset 8 rows up). Inside a stripe the
// filters read the CDEF output; up to two rows across its edges come from
// the deblocked planes.
#include "ZAlloc.h"
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"

#include <cstring>

namespace {

constexpr int kPieceMax = 64;
// Room for vector reads 8 columns past the piece.
constexpr int kSrcStride = kPieceMax + 6 + 8;

// endX, endY and stripeEndY are the last sample inside, not one past it. stripeStartY is negative
// for the first stripe.
struct PlaneArea {
    int plane, subX, subY;
    int32_t endX, endY, stripeStartY, stripeEndY;
};

// get_source_sample for rows -3..h+2 and columns -3..w+2 of the piece.
void GatherSource(const ZAv1DecoderState* s, const PlaneArea& a, int32_t x, int32_t y, int w, int h,
                  uint16_t* src) {
    // The row is clipped to the plane first and to two rows beyond the stripe second. For a stripe
    // of rows 56 to 119, row 53 reads row 54 and row 122 reads row 121, both from CurrFrame, while
    // rows 56 to 119 read FilteredFrame.
    int32_t stride = s->PlaneStride[a.plane];
    for (int i = -3; i < h + 3; i++) {
        int32_t yy = ZAv1Clip3(0, a.endY, y + i);
        const uint16_t* plane = s->FilteredFrame[a.plane];
        if (yy < a.stripeStartY) {
            yy = yy > a.stripeStartY - 2 ? yy : a.stripeStartY - 2;
            plane = s->CurrFrame[a.plane];
        } else if (yy > a.stripeEndY) {
            yy = yy < a.stripeEndY + 2 ? yy : a.stripeEndY + 2;
            plane = s->CurrFrame[a.plane];
        }
        const uint16_t* line = plane + int64_t(yy) * stride;
        uint16_t* dst = src + (i + 3) * kSrcStride;
        // One copy does when all w + 6 columns lie inside the plane; at the left and right borders
        // each column is clipped, which repeats the edge sample.
        if (x - 3 >= 0 && x + w + 2 <= a.endX) {
            memcpy(dst, line + x - 3, size_t(w + 6) * 2);
            continue;
        }
        for (int j = -3; j < w + 3; j++)
            dst[j + 3] = line[ZAv1Clip3(0, a.endX, x + j)];
    }
}

// out already holds a copy of the filtered plane, so a unit with neither filter returns early and
// keeps its samples. Results go to out and never to FilteredFrame, because neighbouring pieces
// still read up to three unrestored samples across their borders.
void RestorePiece(ZAv1DecoderState* s, const PlaneArea& a, int32_t unit, int32_t x, int32_t y,
                  int w, int h, uint16_t* out) {
    int type = s->LrType[a.plane][unit];
    if (type != RESTORE_WIENER && type != RESTORE_SGRPROJ) return;
    uint16_t src[(kPieceMax + 6) * kSrcStride];
    GatherSource(s, a, x, y, w, h, src);
    int32_t stride = s->PlaneStride[a.plane];
    ZAv1LrPiece piece = {src,   kSrcStride, w, h, s->seq.BitDepth, out + int64_t(y) * stride + x,
                         stride};
    if (type == RESTORE_WIENER)
        ZAv1WienerFilter(piece, s->LrWiener[a.plane] + unit * 6);
    else
        ZAv1SelfGuidedFilter(piece, s->LrSgrSet[a.plane][unit], s->LrSgrXqd[a.plane] + unit * 2);
}

// One stripe's rows [y0, y1) of the plane, unit by unit in pieces of at most
// 64 columns.
void RestoreStripe(ZAv1DecoderState* s, const PlaneArea& a, int32_t unitRow, int32_t y0, int32_t y1,
                   uint16_t* out) {
    int32_t unitSize = s->LoopRestorationSize[a.plane], unitCols = s->LrUnitCols[a.plane];
    for (int32_t u = 0; u < unitCols; u++) {
        int32_t x0 = u * unitSize;
        // The last unit takes whatever is left of the row. With unitSize 64, two units and endX
        // 149, it covers columns 64 to 149, in pieces of 64 and 22.
        int32_t x1 = u == unitCols - 1 ? a.endX + 1 : x0 + unitSize;
        if (x1 > a.endX + 1) x1 = a.endX + 1;
        for (int32_t x = x0; x < x1; x += kPieceMax) {
            int w = x1 - x < kPieceMax ? int(x1 - x) : kPieceMax;
            RestorePiece(s, a, unitRow * unitCols + u, x, y0, w, int(y1 - y0), out);
        }
    }
}

// Stripes are laid out in luma rows and shifted down for subsampled planes. The first covers luma
// rows 0 to 55, the next 56 to 119, and so on.
void RestorePlane(ZAv1DecoderState* s, int plane, uint16_t* out) {
    PlaneArea a;
    a.plane = plane;
    a.subX = plane ? s->seq.subsampling_x : 0;
    a.subY = plane ? s->seq.subsampling_y : 0;
    a.endX = ZAv1Round2(s->UpscaledWidth, a.subX) - 1;
    a.endY = ZAv1Round2(s->FrameHeight, a.subY) - 1;
    int32_t unitSize = s->LoopRestorationSize[plane], unitRows = s->LrUnitRows[plane];
    int32_t lumaEnd = (s->FrameHeight + 3) & ~3;
    for (int32_t stripe = 0; stripe * 64 - 8 < lumaEnd; stripe++) {
        int32_t lumaFrom = stripe * 64 - 8 > 0 ? stripe * 64 - 8 : 0;
        int32_t lumaTo = stripe * 64 + 56 < lumaEnd ? stripe * 64 + 56 : lumaEnd;
        int32_t y0 = lumaFrom >> a.subY, y1 = lumaTo >> a.subY;
        // lumaEnd is rounded up to a multiple of 4, so the last stripe could otherwise pass the
        // plane's real height.
        if (y1 > a.endY + 1) y1 = a.endY + 1;
        // Not raised to 0 for the first stripe: rows clipped to 0 then still count as inside it
        // and come from FilteredFrame.
        a.stripeStartY = (stripe * 64 - 8) >> a.subY;
        a.stripeEndY = a.stripeStartY + (64 >> a.subY) - 1;
        // Adding the 8 rows back lines stripes up with units: with 64-row luma units, the stripe
        // from row 56 gives 64 / 64 = unit row 1. Rows past the last unit row belong to it.
        int32_t unitRow = ((lumaFrom + 8) >> a.subY) / unitSize;
        if (unitRow > unitRows - 1) unitRow = unitRows - 1;
        for (int32_t y = y0; y < y1; y += kPieceMax)
            RestoreStripe(s, a, unitRow, y, y1 - y < kPieceMax ? y1 : y + kPieceMax, out);
    }
}

// A positive unit size is required because RestorePlane divides by it.
bool Restored(const ZAv1DecoderState* s, int plane) {
    return s->FrameRestorationType[plane] != RESTORE_NONE && s->LoopRestorationSize[plane] > 0 &&
           s->LrType[plane];
}

} // namespace

// Returns false only when an allocation fails. All copies are made before any filtering or
// swapping, so FilteredFrame is unchanged in that case.
bool ZAv1LoopRestoration(ZAv1DecoderState* s) {
    if (!s->UsesLr || !s->FilteredFrame[0]) return true;
    uint16_t* restored[3] = {};
    int planes = s->seq.NumPlanes;
    for (int plane = 0; plane < planes; plane++) {
        if (!Restored(s, plane)) continue;
        uint64_t bytes = uint64_t(s->PlaneStride[plane]) * uint64_t(s->PlaneRows[plane]) * 2;
        restored[plane] = static_cast<uint16_t*>(ZMalloc(bytes));
        if (!restored[plane]) {
            for (int p = 0; p < plane; p++)
                ZFree(restored[p]);
            return false;
        }
        memcpy(restored[plane], s->FilteredFrame[plane], bytes);
    }
    for (int plane = 0; plane < planes; plane++)
        if (restored[plane]) RestorePlane(s, plane, restored[plane]);
    // The state takes over the restored buffer in place of the old plane, which is freed here.
    for (int plane = 0; plane < planes; plane++) {
        if (!restored[plane]) continue;
        ZFree(s->FilteredFrame[plane]);
        s->FilteredFrame[plane] = restored[plane];
    }
    return true;
}
