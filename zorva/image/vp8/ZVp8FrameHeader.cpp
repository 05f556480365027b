/*
 * Parses the frame-level fields of a key frame from the start of its first partition. The fields
 * form one arithmetic-coded stream, so each read depends on those before it: the helpers must run
 * in this order, and values that are not used still have to be read. The decoder is left where the
 * macroblock modes begin. Width and height are not set here.
 */
#include "ZVp8FrameHeader.h"

#include "ZVp8Tables.h"

#include <cstring>

namespace {

int32_t ReadOptionalSigned(ZVp8BoolDecoder* d, int32_t bits) {
    return d->ReadBit(128) ? d->ReadSigned(bits) : 0;
}

void ReadSegmentation(ZVp8BoolDecoder* d, ZVp8Segmentation* s) {
    s->enabled = d->ReadBit(128);
    if (!s->enabled) return;
    s->updateMap = d->ReadBit(128);
    if (d->ReadBit(128)) {
        s->absolute = d->ReadBit(128);
        // A value that is not sent becomes 0. Seven magnitude bits and a sign give -127..127,
        // which fits int8_t.
        for (int8_t& q : s->quantiser)
            q = int8_t(ReadOptionalSigned(d, 7));
        for (int8_t& f : s->filterLevel)
            f = int8_t(ReadOptionalSigned(d, 6));
    }
    if (s->updateMap)
        for (uint8_t& p : s->mapProbs)
            p = d->ReadBit(128) ? uint8_t(d->ReadLiteral(8)) : 255;
}

// Deltas start at 0 on a key frame; only the sent ones change. Of the
// four reference and four mode deltas a key frame uses the intra one and
// the B_PRED one.
void ReadFilter(ZVp8BoolDecoder* d, ZVp8FrameHeader* h) {
    h->simpleFilter = d->ReadBit(128);
    h->filterLevel = int32_t(d->ReadLiteral(6));
    h->sharpness = int32_t(d->ReadLiteral(3));
    h->deltaAdjust = d->ReadBit(128);
    if (!h->deltaAdjust || !d->ReadBit(128)) return;
    for (int32_t i = 0; i < 4; i++)
        if (d->ReadBit(128)) {
            // Read even when i > 0, or the decoder would lose its place.
            int32_t v = d->ReadSigned(6);
            if (i == 0) h->intraDelta = v;
        }
    for (int32_t i = 0; i < 4; i++)
        if (d->ReadBit(128)) {
            int32_t v = d->ReadSigned(6);
            if (i == 0) h->bpredDelta = v;
        }
}

void ReadQuantisers(ZVp8BoolDecoder* d, ZVp8FrameHeader* h) {
    h->baseQ = int32_t(d->ReadLiteral(7));
    h->yDcDelta = ReadOptionalSigned(d, 4);
    h->y2DcDelta = ReadOptionalSigned(d, 4);
    h->y2AcDelta = ReadOptionalSigned(d, 4);
    h->uvDcDelta = ReadOptionalSigned(d, 4);
    h->uvAcDelta = ReadOptionalSigned(d, 4);
}

void ReadTokenProbabilities(ZVp8BoolDecoder* d, ZVp8FrameHeader* h) {
    // The defaults come first because only flagged entries are replaced below.
    memcpy(h->coeffProbs, kZVp8DefaultCoeffProbs, sizeof h->coeffProbs);
    uint8_t* p = &h->coeffProbs[0][0][0][0];
    const uint8_t* update = &kZVp8CoeffUpdateProbs[0][0][0][0];
    // Both tables are walked flat in the same order; entries are single bytes, so sizeof counts
    // them.
    for (size_t i = 0; i < sizeof h->coeffProbs; i++)
        if (d->ReadBit(update[i])) p[i] = uint8_t(d->ReadLiteral(8));
}

} // namespace

bool ZVp8ReadFrameHeader(ZVp8BoolDecoder* d, ZVp8FrameHeader* h) {
    if (d->ReadBit(128)) return false; // the reserved colour space
    d->ReadBit(128);                   // clamping: reconstruction always clamps
    ReadSegmentation(d, &h->segments);
    ReadFilter(d, h);
    // Gives 1, 2, 4 or 8; a power of two lets macroblock rows pick their partition with a mask.
    h->partitionCount = 1 << d->ReadLiteral(2);
    ReadQuantisers(d, h);
    d->ReadBit(128); // refresh entropy probabilities: one frame, nothing to keep
    ReadTokenProbabilities(d, h);
    h->skipEnabled = d->ReadBit(128);
    h->skipProb = h->skipEnabled ? d->ReadLiteral(8) : 0;
    return true;
}
