// read_segment_id: the segment predicted from the neighbours, and the coded
// difference to it.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1SymbolDecoder.h"

namespace {

// Turns a code into a value near ref, alternating above and below until one side runs out. With
// ref 2 and max 8, codes 0 to 5 give 2, 3, 1, 4, 0, 5.
int32_t NegDeinterleave(int32_t diff, int32_t ref, int32_t max) {
    if (!ref) return diff;
    if (ref >= max - 1) return max - diff - 1;
    if (2 * ref < max) {
        if (diff <= 2 * ref) return diff & 1 ? ref + ((diff + 1) >> 1) : ref - (diff >> 1);
        return diff;
    }
    // Here the upper side runs out first: with ref 5 and max 8, code 5 gives 2.
    if (diff <= 2 * (max - ref - 1)) return diff & 1 ? ref + ((diff + 1) >> 1) : ref - (diff >> 1);
    return max - (diff + 1);
}

} // namespace

void ZAv1ReadSegmentId(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    int32_t r = s->MiRow, c = s->MiCol;
    // -1 marks a neighbour that is not available.
    int32_t prevUL = s->AvailU && s->AvailL ? s->SegmentIds[ZAv1Cell(s, r - 1, c - 1)] : -1;
    int32_t prevU = s->AvailU ? s->SegmentIds[ZAv1Cell(s, r - 1, c)] : -1;
    int32_t prevL = s->AvailL ? s->SegmentIds[ZAv1Cell(s, r, c - 1)] : -1;
    int32_t pred;
    if (prevU == -1)
        pred = prevL == -1 ? 0 : prevL;
    else if (prevL == -1)
        pred = prevU;
    else
        pred = prevUL == prevU ? prevU : prevL;
    // Skipped blocks take the prediction and read no symbol.
    if (s->skip) {
        s->segment_id = pred;
        return;
    }
    // The context counts agreement: 2 when all three neighbours match, 1 when two do, otherwise 0.
    int ctx = 0;
    if (prevUL < 0)
        ctx = 0;
    else if (prevUL == prevU && prevUL == prevL)
        ctx = 2;
    else if (prevUL == prevU || prevUL == prevL || prevU == prevL)
        ctx = 1;
    int32_t symbol = ZAv1ReadSymbol(d, s->TileCdfs->SegmentIdCdf[ctx], MAX_SEGMENTS);
    s->segment_id =
        ZAv1Clip3(0, MAX_SEGMENTS - 1, NegDeinterleave(symbol, pred, s->LastActiveSegId + 1));
}
