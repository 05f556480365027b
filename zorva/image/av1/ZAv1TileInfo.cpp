// tile_info: the tile grid of the frame in superblocks.
#include "ZAv1BitReader.h"
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1FrameHeaderParts.h"

namespace {

constexpr int kMaxTileArea = 4096 * 2304; // MAX_TILE_AREA

// Smallest k for which blkSize << k reaches target: for blkSize 1 and target 5 it is 3. The 64-bit
// shift keeps the comparison from overflowing.
int TileLog2(int32_t blkSize, int32_t target) {
    int k = 0;
    while ((int64_t(blkSize) << k) < target)
        k++;
    return k;
}

struct Grid {
    int32_t sbCols, sbRows, sbShift, maxTileWidthSb, maxTileAreaSb;
    int minLog2TileCols, maxLog2TileCols, maxLog2TileRows, minLog2Tiles;
};

Grid MakeGrid(const ZAv1DecoderState* s) {
    Grid g;
    bool big = s->seq.use_128x128_superblock;
    // One Mi unit is 4 samples, so a superblock spans 32 or 16 of them. Rounding up counts a
    // partial superblock at the right or bottom edge.
    g.sbCols = big ? (s->MiCols + 31) >> 5 : (s->MiCols + 15) >> 4;
    g.sbRows = big ? (s->MiRows + 31) >> 5 : (s->MiRows + 15) >> 4;
    g.sbShift = big ? 5 : 4;
    int sbSize = g.sbShift + 2;
    g.maxTileWidthSb = MAX_TILE_WIDTH >> sbSize;
    // Area shrinks by the square of the superblock side, hence twice the shift: 2304 superblocks
    // of 64x64 or 576 of 128x128.
    g.maxTileAreaSb = kMaxTileArea >> (2 * sbSize);
    // Fewest column splits that keep tiles within the width limit. With a limit of 64 superblocks,
    // a frame 100 wide needs 1.
    g.minLog2TileCols = TileLog2(g.maxTileWidthSb, g.sbCols);
    g.maxLog2TileCols = TileLog2(1, g.sbCols < MAX_TILE_COLS ? g.sbCols : MAX_TILE_COLS);
    g.maxLog2TileRows = TileLog2(1, g.sbRows < MAX_TILE_ROWS ? g.sbRows : MAX_TILE_ROWS);
    int areaLog2 = TileLog2(g.maxTileAreaSb, g.sbRows * g.sbCols);
    // The whole grid needs enough splits for the area limit, and never fewer than the columns
    // alone require.
    g.minLog2Tiles = g.minLog2TileCols > areaLog2 ? g.minLog2TileCols : areaLog2;
    return g;
}

// Each 1 bit adds one; a 0 bit stops. At the maximum no stop bit is coded, so going from 0 to 2
// with maximum 2 takes just the bits 11.
int ReadIncrements(ZAv1BitReader* r, int value, int maximum) {
    while (value < maximum && ZAv1ReadBit(r))
        value++;
    return value;
}

// Starts every `step` superblocks; false past 64 tiles.
bool UniformStarts(int32_t* starts, int32_t* count, int32_t sbCount, int log2, int sbShift,
                   int32_t miEnd) {
    // Rounding up can yield fewer tiles than 1 << log2: 9 superblocks with log2 2 give step 3 and
    // three tiles. The coded log2 is kept regardless, as it sets the width of tile indices read
    // later.
    int32_t step = (sbCount + (1 << log2) - 1) >> log2;
    int i = 0;
    for (int32_t startSb = 0; startSb < sbCount; startSb += step) {
        if (i >= 64) return false;
        starts[i++] = startSb << sbShift;
    }
    // A closing entry lets tile n end at starts[n + 1], which DecodeOneTile reads, so the array
    // needs room for 65 values.
    starts[i] = miEnd;
    *count = i;
    return true;
}

bool ReadUniform(ZAv1DecoderState* s, ZAv1BitReader* r, const Grid& g) {
    s->TileColsLog2 = ReadIncrements(r, g.minLog2TileCols, g.maxLog2TileCols);
    if (!UniformStarts(s->MiColStarts, &s->TileCols, g.sbCols, s->TileColsLog2, g.sbShift,
                       s->MiCols))
        return false;
    // The rows must supply the splits the columns did not, so this depends on TileColsLog2 having
    // been read.
    int minLog2TileRows = g.minLog2Tiles - s->TileColsLog2;
    if (minLog2TileRows < 0) minLog2TileRows = 0;
    s->TileRowsLog2 = ReadIncrements(r, minLog2TileRows, g.maxLog2TileRows);
    return UniformStarts(s->MiRowStarts, &s->TileRows, g.sbRows, s->TileRowsLog2, g.sbShift,
                         s->MiRows);
}

// Explicit sizes, each ns(min(left, maximum)) + 1 superblocks; gives the
// widest size.
bool ExplicitStarts(ZAv1BitReader* r, int32_t* starts, int32_t* count, int32_t sbCount,
                    int32_t maxSb, int sbShift, int32_t miEnd, int32_t* widest) {
    int i = 0;
    *widest = 0;
    for (int32_t startSb = 0; startSb < sbCount; i++) {
        if (i >= 64) return false;
        starts[i] = startSb << sbShift;
        int32_t left = sbCount - startSb;
        // Bounding the code by what is left means the sizes cannot overshoot, and the loop ends
        // exactly at sbCount.
        int32_t sizeSb = int32_t(ZAv1ReadNsBits(r, uint32_t(left < maxSb ? left : maxSb))) + 1;
        if (sizeSb > *widest) *widest = sizeSb;
        startSb += sizeSb;
    }
    starts[i] = miEnd;
    *count = i;
    return true;
}

bool ReadExplicit(ZAv1DecoderState* s, ZAv1BitReader* r, const Grid& g) {
    int32_t widest = 0, ignored = 0;
    if (!ExplicitStarts(r, s->MiColStarts, &s->TileCols, g.sbCols, g.maxTileWidthSb, g.sbShift,
                        s->MiCols, &widest))
        return false;
    s->TileColsLog2 = TileLog2(1, s->TileCols);
    int32_t area = g.sbRows * g.sbCols;
    // The row limit follows from the area and the widest column, so columns must be read first.
    // For 100 by 50 superblocks of 64x64, minLog2Tiles is 2 and the area limit 5000 >> 3 = 625;
    // with a widest column of 50, tiles may be 12 high. The height limit is at least 1.
    int32_t maxTileAreaSb = g.minLog2Tiles > 0 ? area >> (g.minLog2Tiles + 1) : area;
    int32_t maxTileHeightSb = maxTileAreaSb / widest > 1 ? maxTileAreaSb / widest : 1;
    if (!ExplicitStarts(r, s->MiRowStarts, &s->TileRows, g.sbRows, maxTileHeightSb, g.sbShift,
                        s->MiRows, &ignored))
        return false;
    s->TileRowsLog2 = TileLog2(1, s->TileRows);
    return true;
}

} // namespace

bool ZAv1ReadTileInfo(ZAv1DecoderState* s, ZAv1BitReader* r) {
    Grid g = MakeGrid(s);
    bool ok = ZAv1ReadBit(r) ? ReadUniform(s, r, g) : ReadExplicit(s, r, g);
    if (!ok || r->overrun || s->TileCols <= 0 || s->TileRows <= 0) return false;
    s->context_update_tile_id = 0;
    s->TileSizeBytes = 0;
    // A single tile has neither field: its index is 0, and as the last of its group it needs no
    // size. Otherwise TileSizeBytes is 1 to 4.
    if (s->TileColsLog2 > 0 || s->TileRowsLog2 > 0) {
        s->context_update_tile_id = int32_t(ZAv1ReadBits(r, s->TileRowsLog2 + s->TileColsLog2));
        s->TileSizeBytes = int32_t(ZAv1ReadBits(r, 2)) + 1;
    }
    return true;
}
