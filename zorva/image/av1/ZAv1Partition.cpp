// decode_partition: the partition tree of one superblock.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

namespace {

// The partition CDF of bSize and its symbol count.
uint16_t* PartitionCdf(ZAv1DecoderState* s, int bsl, int ctx, int* symbols) {
    ZAv1CdfContext* c = s->TileCdfs;
    *symbols = 10;
    // bsl is the log2 of the width in 4-sample units. At 1 the block is 8 wide and has just four
    // shapes; the default case, 128 wide, has eight because it lacks the two four-way shapes.
    switch (bsl) {
    case 1:
        *symbols = 4;
        return c->PartitionW8Cdf[ctx];
    case 2:
        return c->PartitionW16Cdf[ctx];
    case 3:
        return c->PartitionW32Cdf[ctx];
    case 4:
        return c->PartitionW64Cdf[ctx];
    default:
        *symbols = 8;
        return c->PartitionW128Cdf[ctx];
    }
}

// The CDF holds rising cumulative values, so a symbol's share is the step from the entry before
// it. With 10000 and 25000 as the first entries, symbol 1 has 15000.
int32_t Probability(const uint16_t* cdf, int symbol) {
    return cdf[symbol] - (symbol > 0 ? cdf[symbol - 1] : 0);
}

// split_or_horz (vertical = false) or split_or_vert against a temporary,
// never adapted two-symbol CDF.
bool ReadSplitOr(ZAv1SymbolDecoder* d, const uint16_t* cdf, int32_t bSize, bool vertical) {
    // kHorz lists the shapes that cut the top half vertically, kVert those that cut the left half
    // horizontally. Their summed probability becomes the chance of a split when the other half is
    // off the frame.
    static const int kHorz[] = {PARTITION_VERT, PARTITION_SPLIT, PARTITION_HORZ_A, PARTITION_VERT_A,
                                PARTITION_VERT_B};
    static const int kVert[] = {PARTITION_HORZ, PARTITION_SPLIT, PARTITION_HORZ_A, PARTITION_HORZ_B,
                                PARTITION_VERT_A};
    int32_t psum = 0;
    for (int p : vertical ? kVert : kHorz)
        psum += Probability(cdf, p);
    // A 128x128 CDF has no entries for the four-way shapes, so reading them there would go past
    // its symbols.
    if (bSize != BLOCK_128X128)
        psum += Probability(cdf, vertical ? PARTITION_HORZ_4 : PARTITION_VERT_4);
    // The first entry is the probability of not splitting, on a scale of 32768: a sum of 12768
    // leaves 20000. The clamps leave both outcomes a nonzero share.
    int32_t first = (1 << 15) - psum;
    if (first < 1) first = 1;
    if (first > 32767) first = 32767;
    uint16_t temp[3] = {uint16_t(first), 1 << 15, 0};
    return ZAv1ReadSymbol(d, temp, 2, false) == 1;
}

// Blocks under 8x8 and blocks with both halves off the frame have a fixed answer, and no symbol is
// consumed for them.
int ReadPartition(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t r, int32_t c, int32_t bSize,
                  bool hasRows, bool hasCols) {
    if (bSize < BLOCK_8X8) return PARTITION_NONE;
    if (!hasRows && !hasCols) return PARTITION_SPLIT;
    int bsl = Mi_Width_Log2[bSize];
    // The context records whether the neighbours are smaller than this block. A shorter block on
    // the left and none smaller above gives 2. The availability test must come first because it
    // guards the cell lookup.
    bool above = s->AvailU && Mi_Width_Log2[s->MiSizes[ZAv1Cell(s, r - 1, c)]] < bsl;
    bool left = s->AvailL && Mi_Height_Log2[s->MiSizes[ZAv1Cell(s, r, c - 1)]] < bsl;
    int symbols = 0;
    uint16_t* cdf = PartitionCdf(s, bsl, int(left) * 2 + int(above), &symbols);
    if (hasRows && hasCols) return ZAv1ReadSymbol(d, cdf, symbols);
    // The lower half is outside the frame, so the choice shrinks to one yes or no between
    // splitting and a horizontal cut.
    if (hasCols) return ReadSplitOr(d, cdf, bSize, false) ? PARTITION_SPLIT : PARTITION_HORZ;
    return ReadSplitOr(d, cdf, bSize, true) ? PARTITION_SPLIT : PARTITION_VERT;
}

// The four-way shapes are read just when both halves begin inside the frame, so strips 0 to 2
// start inside and the last alone needs the test. With quarter 4 and 10 rows left, strips at 0, 4
// and 8 are decoded and the one at 12 is dropped.
void DecodeFourWay(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t r, int32_t c, int32_t subSize,
                   int32_t quarter, bool horizontal) {
    for (int i = 0; i < 4; i++) {
        int32_t rr = horizontal ? r + quarter * i : r, cc = horizontal ? c : c + quarter * i;
        if (i == 3 && (horizontal ? rr >= s->MiRows : cc >= s->MiCols)) break;
        ZAv1DecodeBlock(s, d, rr, cc, subSize);
    }
}

} // namespace

// Positions and sizes are in 4-sample units. A start outside the frame returns before reading
// anything, which lets the split case recurse into all four quadrants without checks of its own.
void ZAv1DecodePartition(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int32_t r, int32_t c,
                         int32_t bSize) {
    if (r >= s->MiRows || c >= s->MiCols) return;
    // ReadPartition uses both flags for its context, so they must be set before it. They live in
    // the shared state, and a recursive call sets them again for its own position.
    s->AvailU = ZAv1IsInside(s, r - 1, c);
    s->AvailL = ZAv1IsInside(s, r, c - 1);
    int32_t half = Num_4x4_Blocks_Wide[bSize] >> 1, quarter = half >> 1;
    // These ask whether the second half starts inside the frame. For a 64x64 block at row 8 of 16,
    // 8 + 8 is not below 16, so hasRows is false.
    bool hasRows = r + half < s->MiRows, hasCols = c + half < s->MiCols;
    int partition = ReadPartition(s, d, r, c, bSize, hasRows, hasCols);
    int32_t subSize = Partition_Subsize[partition][bSize];
    int32_t splitSize = Partition_Subsize[PARTITION_SPLIT][bSize];
    // A shape that the size table does not allow for this block gives an out-of-range size, and
    // nothing is decoded for it.
    if (subSize >= BLOCK_SIZES) return;
    switch (partition) {
    case PARTITION_NONE:
        ZAv1DecodeBlock(s, d, r, c, subSize);
        break;
    case PARTITION_HORZ:
        ZAv1DecodeBlock(s, d, r, c, subSize);
        // A horizontal cut is also the result at the bottom frame edge, where the lower block does
        // not exist.
        if (hasRows) ZAv1DecodeBlock(s, d, r + half, c, subSize);
        break;
    case PARTITION_VERT:
        ZAv1DecodeBlock(s, d, r, c, subSize);
        if (hasCols) ZAv1DecodeBlock(s, d, r, c + half, subSize);
        break;
    case PARTITION_SPLIT:
        // The quadrants follow bitstream order, and later ones take context from the sizes stored
        // by earlier ones.
        ZAv1DecodePartition(s, d, r, c, subSize);
        ZAv1DecodePartition(s, d, r, c + half, subSize);
        ZAv1DecodePartition(s, d, r + half, c, subSize);
        ZAv1DecodePartition(s, d, r + half, c + half, subSize);
        break;
    // In the A and B shapes the two small blocks take the split size and the long one takes the
    // partition's own size.
    case PARTITION_HORZ_A:
        ZAv1DecodeBlock(s, d, r, c, splitSize);
        ZAv1DecodeBlock(s, d, r, c + half, splitSize);
        ZAv1DecodeBlock(s, d, r + half, c, subSize);
        break;
    case PARTITION_HORZ_B:
        ZAv1DecodeBlock(s, d, r, c, subSize);
        ZAv1DecodeBlock(s, d, r + half, c, splitSize);
        ZAv1DecodeBlock(s, d, r + half, c + half, splitSize);
        break;
    case PARTITION_VERT_A:
        ZAv1DecodeBlock(s, d, r, c, splitSize);
        ZAv1DecodeBlock(s, d, r + half, c, splitSize);
        ZAv1DecodeBlock(s, d, r, c + half, subSize);
        break;
    case PARTITION_VERT_B:
        ZAv1DecodeBlock(s, d, r, c, subSize);
        ZAv1DecodeBlock(s, d, r, c + half, splitSize);
        ZAv1DecodeBlock(s, d, r + half, c + half, splitSize);
        break;
    case PARTITION_HORZ_4:
        DecodeFourWay(s, d, r, c, subSize, quarter, true);
        break;
    default:
        DecodeFourWay(s, d, r, c, subSize, quarter, false);
        break;
    }
}
