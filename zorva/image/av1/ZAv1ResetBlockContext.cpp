// Coefficient contexts of skipped blocks are reset as decoding needs.
#include "ZAv1DecoderState.h"
#include "ZAv1Reconstruction.h"

#include <cstring>

// Zeroes the level and DC coefficient contexts along a block's top and left edges, for luma alone
// or for all three planes when HasChroma is set.
void ZAv1ResetBlockContext(ZAv1DecoderState* s, int bw4, int bh4) {
    for (int plane = 0; plane < 1 + 2 * s->HasChroma; plane++) {
        int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
        // With subsampling 1, MiCol 5 and bw4 1 give columns 2 to 3; MiCol 4 gives 2 to 2, an
        // empty span the test below drops.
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
