/*
 * Decodes the tiles of one tile group and finishes the frame when the group reaches the last tile.
 * ZAv1DecodeTileGroup reads the tile range, cuts the payload into tiles and hands each to
 * DecodeOneTile, which sets the tile's bounds and CDFs in the shared ZAv1DecoderState before
 * decoding. The tile grid, TileSizeBytes and FrameCdfs must already be in that state. After the
 * last tile, FinishFrame publishes the saved CDFs and runs the frame filters.
 */
#include "ZAv1TileGroup.h"

#include "ZAv1BitReader.h"
#include "ZAv1Block.h"
#include "ZAv1DecodeObserver.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1SymbolDecoder.h"

#include <cstring>

namespace {

struct Range {
    int32_t start, end;
};

// tile_start_and_end_present_flag, tg_start, tg_end and the alignment.
bool ReadGroupHeader(ZAv1DecoderState* s, ZAv1BitReader* r, Range* tiles) {
    int32_t numTiles = s->TileCols * s->TileRows;
    tiles->start = 0;
    tiles->end = numTiles - 1;
    if (numTiles > 1 && ZAv1ReadBit(r)) {
        int bits = s->TileColsLog2 + s->TileRowsLog2;
        tiles->start = int32_t(ZAv1ReadBits(r, bits));
        tiles->end = int32_t(ZAv1ReadBits(r, bits));
    }
    if (!ZAv1ByteAlignment(r)) return false;
    // The bit count can express more tiles than exist: three columns take 2 bits, so an index of 3
    // is readable but outside the grid.
    return tiles->start <= tiles->end && tiles->end < numTiles;
}

bool DecodeOneTile(ZAv1DecoderState* s, int32_t tileNum, const uint8_t* tile, int64_t size,
                   const ZAv1DecodeObserver* observer) {
    int32_t row = tileNum / s->TileCols, col = tileNum % s->TileCols;
    s->MiRowStart = s->MiRowStarts[row];
    s->MiRowEnd = s->MiRowStarts[row + 1];
    s->MiColStart = s->MiColStarts[col];
    s->MiColEnd = s->MiColStarts[col + 1];
    s->CurrentQIndex = s->base_q_idx;
    // Each tile adapts its own copy, so what one tile learns does not leak into the next.
    memcpy(s->TileCdfs, s->FrameCdfs, sizeof(ZAv1CdfContext));
    ZAv1SymbolDecoder d;
    ZAv1InitSymbol(&d, tile, size, s->disable_cdf_update);
    ZAv1DecodeTile(s, &d);
    // Called before the checks below, so the observer also sees tiles that are then rejected.
    if (observer && observer->tileDone)
        observer->tileDone(observer->user, s, tileNum, &d, tile, size);
    if (d.SymbolMaxBits < -14 || s->Unsupported) return false;
    // Only this tile's adapted CDFs survive the frame. They wait in SavedCdfs because later tiles
    // must still start from the unchanged FrameCdfs.
    if (!s->disable_frame_end_update_cdf && tileNum == s->context_update_tile_id)
        memcpy(s->SavedCdfs, s->TileCdfs, sizeof(ZAv1CdfContext));
    return true;
}

bool FinishFrame(ZAv1DecoderState* s) {
    if (!s->disable_frame_end_update_cdf)
        memcpy(s->FrameCdfs, s->SavedCdfs, sizeof(ZAv1CdfContext));
    if (!ZAv1FilterFrame(s)) return false;
    s->SeenFrameHeader = 0;
    return true;
}

} // namespace

bool ZAv1DecodeTileGroup(ZAv1DecoderState* s, const uint8_t* data, int64_t size,
                         const ZAv1DecodeObserver* observer, bool* frameDone) {
    *frameDone = false;
    if (s->TileCols <= 0 || s->TileRows <= 0) return false;
    ZAv1BitReader r;
    ZAv1BitReaderInit(&r, data, size);
    Range tiles;
    if (!ReadGroupHeader(s, &r, &tiles)) return false;
    int64_t at = ZAv1BytePosition(&r);
    for (int32_t tileNum = tiles.start; tileNum <= tiles.end; tileNum++) {
        int64_t tileSize = size - at;
        // The last tile of the group has no size field and takes all remaining bytes.
        if (tileNum != tiles.end) {
            if (size - at < s->TileSizeBytes) return false;
            uint64_t minus1 = 0;
            // The size is little-endian and coded minus one: bytes 0x2C 0x01 give 300, so the tile
            // has 301 bytes.
            for (int i = 0; i < s->TileSizeBytes; i++)
                minus1 |= uint64_t(data[at + i]) << (8 * i);
            at += s->TileSizeBytes;
            if (minus1 + 1 > uint64_t(size - at)) return false;
            tileSize = int64_t(minus1) + 1;
        }
        if (tileSize <= 0) return false;
        if (!DecodeOneTile(s, tileNum, data + at, tileSize, observer)) return false;
        at += tileSize;
    }
    // More groups are to come: this is success, with *frameDone still false.
    if (tiles.end != s->TileCols * s->TileRows - 1) return true;
    if (!FinishFrame(s)) return false;
    *frameDone = true;
    return true;
}
