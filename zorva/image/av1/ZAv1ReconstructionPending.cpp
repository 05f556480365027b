// Reconstruction steps this decoder does not carry out yet: prediction
// and the in-loop filters leave the planes as they are. Coefficient
// contexts of skipped blocks are reset as decoding needs.
#include "ZAv1DecoderState.h"
#include "ZAv1LoopFilter.h"
#include "ZAv1Reconstruction.h"

#include <cstring>

void ZAv1ResetBlockContext(ZAv1DecoderState* s, int bw4, int bh4) {
    for (int plane = 0; plane < 1 + 2 * s->HasChroma; plane++) {
        int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
        int32_t colFrom = s->MiCol >> subX, colTo = (s->MiCol + bw4) >> subX;
        int32_t rowFrom = s->MiRow >> subY, rowTo = (s->MiRow + bh4) >> subY;
        if (colTo > colFrom) {
            memset(s->AboveLevelContext[plane] + colFrom, 0, size_t(colTo - colFrom));
            memset(s->AboveDcContext[plane] + colFrom, 0, size_t(colTo - colFrom));
        }
        if (rowTo > rowFrom) {
            memset(s->LeftLevelContext[plane] + rowFrom, 0, size_t(rowTo - rowFrom));
            memset(s->LeftDcContext[plane] + rowFrom, 0, size_t(rowTo - rowFrom));
        }
    }
}

// Deblocking runs in place; CDEF, restoration and super-resolution are not
// applied yet, so their output buffer takes the deblocked frame.
bool ZAv1FilterFrame(ZAv1DecoderState* s) {
    if (s->loop_filter_level[0] || s->loop_filter_level[1]) ZAv1LoopFilter(s);
    for (int plane = 0; plane < 3; plane++)
        if (s->FilteredFrame[plane] && s->CurrFrame[plane])
            memcpy(s->FilteredFrame[plane], s->CurrFrame[plane],
                   size_t(s->PlaneStride[plane]) * size_t(s->PlaneRows[plane]) * 2);
    return true;
}
