// Decoding one item of the box tree to 8-bit RGBA: a grid of AV1 tiles or
// a single AV1 item.
#pragma once

#include "ZAvifBoxTree.h"
#include "ZBytes.h"

#include <cstdint>

struct ZAvifPicture {
    ZBytes pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// `tiles` is the tile list used when the item is a grid.
bool ZAvifDecodeItem(const uint8_t* file, int64_t length, const ZAvifBoxTree* tree,
                     const ZAvifItem* item, const ZAvifTileList* tiles, ZAvifPicture* out);
// `inheritedNclx` (may be null) is the grid's colour property for its tiles.
bool ZAvifDecodeAv1Item(const uint8_t* file, int64_t length, const ZAvifBoxTree* tree,
                        const ZAvifItem* item, const ZAvifProperty* inheritedNclx,
                        ZAvifPicture* out);
