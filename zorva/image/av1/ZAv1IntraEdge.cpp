// Edge filtering and upsampling for directional intra prediction.
#include "ZAv1IntraEdge.h"

#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Math.h"
#include "generated/ZAv1PredictionTables.h"

namespace {

// Performs no availability check, so the caller must know that the cell lies in an available
// neighbour.
bool IsSmooth(const ZAv1DecoderState* s, int32_t row, int32_t col, int plane) {
    int32_t cell = ZAv1Cell(s, row, col);
    int mode = plane == 0 ? s->YModes[cell] : s->UVModes[cell];
    return mode == SMOOTH_PRED || mode == SMOOTH_V_PRED || mode == SMOOTH_H_PRED;
}

} // namespace

int ZAv1SmoothFilterType(const ZAv1DecoderState* s, int plane) {
    bool aboveSmooth = false, leftSmooth = false;
    int subX = s->seq.subsampling_x, subY = s->seq.subsampling_y;
    if (plane == 0 ? s->AvailU : s->AvailUChroma) {
        int32_t r = s->MiRow - 1, c = s->MiCol;
        // With subsampling, one chroma block spans a pair of luma cells, and the neighbour is read
        // at the odd cell. Column 4 becomes 5, and for MiRow 4 or 5 the row above is 3 either way.
        // The left neighbour below mirrors this.
        if (plane > 0) {
            if (subX && !(s->MiCol & 1)) c++;
            if (subY && (s->MiRow & 1)) r--;
        }
        aboveSmooth = IsSmooth(s, r, c, plane);
    }
    if (plane == 0 ? s->AvailL : s->AvailLChroma) {
        int32_t r = s->MiRow, c = s->MiCol - 1;
        if (plane > 0) {
            if (subX && (s->MiCol & 1)) c--;
            if (subY && !(s->MiRow & 1)) r++;
        }
        leftSmooth = IsSmooth(s, r, c, plane);
    }
    return aboveSmooth || leftSmooth;
}

// Returns 0 (no filter) to 3, which ZAv1FilterEdge uses as kernel number plus one. Only the size
// of delta counts: for 8x8 with delta 48, filter type 0 gives 1 and a non-zero type gives 2.
int ZAv1EdgeFilterStrength(int w, int h, int filterType, int delta) {
    int d = delta < 0 ? -delta : delta;
    int blkWh = w + h;
    if (filterType == 0) {
        if (blkWh <= 8) return d >= 56;
        if (blkWh <= 16) return d >= 40;
        if (blkWh <= 24) return d >= 32 ? 3 : d >= 16 ? 2 : d >= 8 ? 1 : 0;
        if (blkWh <= 32) return d >= 32 ? 3 : d >= 4 ? 2 : 1;
        return 3;
    }
    if (blkWh <= 8) return d >= 64 ? 2 : d >= 40 ? 1 : 0;
    if (blkWh <= 16) return d >= 48 ? 2 : d >= 20 ? 1 : 0;
    if (blkWh <= 24) return d >= 4 ? 3 : 0;
    return 3;
}

bool ZAv1UseUpsample(int w, int h, int filterType, int delta) {
    int d = delta < 0 ? -delta : delta;
    if (d <= 0 || d >= 40) return false;
    return filterType == 0 ? w + h <= 16 : w + h <= 8;
}

// The edge runs from edge[-1] to edge[size - 2], and its first sample is never changed. Filtering
// reads from a copy because each output would otherwise feed into the next; size may be at most
// kEdgeLength.
void ZAv1FilterEdge(int32_t* edge, int size, int strength) {
    if (strength == 0) return;
    // The taps clamp to the edge's ends: two copies of each end instead.
    int32_t copy[kEdgeLength + 4];
    copy[0] = copy[1] = edge[-1];
    for (int i = 0; i < size; i++)
        copy[i + 2] = edge[i - 1];
    copy[size + 2] = copy[size + 3] = edge[size - 2];
    const uint8_t* k = Intra_Edge_Kernel[strength - 1];
    int32_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4];
    for (int i = 1; i < size; i++) {
        const int32_t* c = copy + i;
        edge[i - 1] = (k0 * c[0] + k1 * c[1] + k2 * c[2] + k3 * c[3] + k4 * c[4] + 8) >> 4;
    }
}

// Doubles the edge in place: reads buf[-1] to buf[numPx - 1] and writes buf[-2] to buf[2 * numPx -
// 2]. Originals land on even indices, interpolated samples on odd ones.
void ZAv1UpsampleEdge(int32_t* buf, int numPx, int bitDepth) {
    int32_t dup[kEdgeLength];
    dup[0] = buf[-1];
    for (int i = -1; i < numPx; i++)
        dup[i + 2] = buf[i];
    dup[numPx + 2] = buf[numPx - 1];
    int32_t maxSample = (1 << bitDepth) - 1;
    buf[-2] = dup[0];
    for (int i = 0; i < numPx; i++) {
        // Samples 0, 0, 255, 255 give 2040, rounded to 128. The negative taps can overshoot, hence
        // the clip: 0, 255, 255, 0 gives 287.
        int32_t sum = -dup[i] + 9 * dup[i + 1] + 9 * dup[i + 2] - dup[i + 3];
        buf[2 * i - 1] = ZAv1Clip3(0, maxSample, ZAv1Round2(sum, 4));
        buf[2 * i] = dup[i + 2];
    }
}
