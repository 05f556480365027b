/*
 * Turns one item into an RGBA picture. Grid items go to a routine that decodes each tile they need
 * and copies it onto a canvas; everything else goes straight to the AV1 path. That path fetches
 * the item's bytes, decodes them, picks the colour overrides, converts to RGBA and crops to the
 * declared size. Tiles take the same path, so they are cropped before they are placed.
 */
#include "ZAvifDecodeItem.h"

#include "ZAlloc.h"
#include "ZAv1Decode.h"
#include "ZAv1ImageToRgba.h"
#include "ZAvifFile.h"
#include "ZAvifTransforms.h"
#include "ZImageEndian.h"

#include <cstring>

namespace {

int64_t PixelLimit() {
    return ZAvifMaxPixels > 0 ? ZAvifMaxPixels : int64_t(1) << 28;
}

// Colour overrides from an nclx property: none for identity-coded pictures
// or an unspecified matrix.
void Overrides(const ZAvifProperty* nclx, const ZAv1Image& image, int32_t* matrix, int32_t* range) {
    *matrix = *range = -1;
    if (!nclx || image.matrixCoefficients == 0) return;
    // A matrix of 2 means unspecified: the matrix then stays at -1, which stands for no override,
    // yet the range flag still applies.
    if (nclx->matrixCoefficients != 2) *matrix = nclx->matrixCoefficients;
    *range = nclx->fullRange;
}

struct GridLayout {
    int32_t rows, columns;
    uint32_t width, height;
};

bool ReadGrid(const uint8_t* p, int64_t n, GridLayout* g) {
    if (n < 8 || p[0] != 0) return false;
    // Counts are stored less one: a byte of 1 means 2 rows, and 255 gives the largest count, 256.
    g->rows = p[2] + 1;
    g->columns = p[3] + 1;
    if (p[1] & 1) {
        if (n < 12) return false;
        g->width = ZImageBe32(p + 4);
        g->height = ZImageBe32(p + 8);
    } else {
        g->width = ZImageBe16(p + 4);
        g->height = ZImageBe16(p + 6);
    }
    return g->width && g->height && int64_t(g->width) * g->height <= PixelLimit();
}

// Copies the tile's rows clipped to the canvas.
void PlaceTile(ZAvifPicture* canvas, const ZAvifPicture& tile, int64_t x, int64_t y) {
    int64_t w = tile.width, h = tile.height;
    // The caller has checked that x and y lie on the canvas, so the clipped sizes cannot go
    // negative. On a 1000 wide canvas a 512 wide tile at x 512 keeps 488 columns.
    if (x + w > canvas->width) w = canvas->width - x;
    if (y + h > canvas->height) h = canvas->height - y;
    for (int64_t row = 0; row < h; row++)
        memcpy(canvas->pixels.WritableData() + ((y + row) * canvas->width + x) * 4,
               tile.pixels.Data() + row * tile.width * 4, size_t(w) * 4);
}

bool DecodeGrid(const uint8_t* file, int64_t length, const ZAvifBoxTree* tree,
                const ZAvifItem* item, const ZAvifTileList* tiles, const uint8_t* payload,
                int64_t payloadLength, ZAvifPicture* out) {
    GridLayout g;
    if (!ReadGrid(payload, payloadLength, &g)) return false;
    int64_t count = int64_t(g.rows) * g.columns;
    // More references than the grid needs are accepted. FillTiles stores at most 256 ids, so a
    // grid of more tiles ends here.
    if (!tiles || tiles->count < count) return false;
    int64_t bytes = int64_t(g.width) * g.height * 4;
    if (bytes >= 2147483647) return false;
    ZAvifPicture canvas;
    // The canvas starts as zeros, so parts that no tile covers stay zero in all four channels.
    canvas.pixels = ZBytes::Zeroed(int32_t(bytes));
    if (canvas.pixels.Size() != bytes) return false;
    canvas.width = int32_t(g.width);
    canvas.height = int32_t(g.height);
    // Tiles without an nclx of their own take the one of the grid.
    const ZAvifProperty* nclx = ZAvifItemProperty(tree, item, kZAvifPropNclx);
    int64_t stepX = 0, stepY = 0;
    for (int64_t i = 0; i < count; i++) {
        const ZAvifItem* tileItem = ZAvifFindItem(const_cast<ZAvifBoxTree*>(tree), tiles->ids[i]);
        ZAvifPicture tile;
        if (!tileItem || !ZAvifDecodeAv1Item(file, length, tree, tileItem, nclx, &tile))
            return false;
        // The first tile sets the spacing for all. With 3 columns, tile 4 goes to column 1 of row
        // 1, both counted from 0.
        if (i == 0) {
            stepX = tile.width;
            stepY = tile.height;
        }
        int64_t x = (i % g.columns) * stepX, y = (i / g.columns) * stepY;
        if (x < canvas.width && y < canvas.height) PlaceTile(&canvas, tile, x, y);
    }
    *out = static_cast<ZAvifPicture&&>(canvas);
    return true;
}

} // namespace

bool ZAvifDecodeAv1Item(const uint8_t* file, int64_t length, const ZAvifBoxTree* tree,
                        const ZAvifItem* item, const ZAvifProperty* inheritedNclx,
                        ZAvifPicture* out) {
    const uint8_t* data;
    int64_t size;
    uint8_t* owned;
    if (!ZAvifItemData(tree, file, length, item, &data, &size, &owned)) return false;
    const ZAvifProperty* av1C = ZAvifItemProperty(tree, item, kZAvifPropAv1C);
    // An item with no av1C of its own borrows the first one in the file.
    if (!av1C) av1C = ZAvifFirstProperty(tree, kZAvifPropAv1C);
    ZAv1Image image;
    bool ok = ZAv1Decode(data, size, &image, av1C ? av1C->payload : nullptr,
                         av1C ? av1C->payloadLength : 0);
    // Released before the result is tested, so that a failed decode does not leak the joined copy.
    ZFree(owned);
    if (!ok) return false;
    const ZAvifProperty* nclx = ZAvifItemProperty(tree, item, kZAvifPropNclx);
    int32_t matrix, range;
    Overrides(nclx ? nclx : inheritedNclx, image, &matrix, &range);
    ZAvifPicture picture;
    if (!ZAv1ImageToRgba(image, &picture.pixels, matrix, range)) return false;
    picture.width = image.width;
    picture.height = image.height;
    const ZAvifProperty* ispe = ZAvifItemProperty(tree, item, kZAvifPropIspe);
    // Coded pictures can be larger than the declared size: 1920 by 1088 with an ispe of 1920 by
    // 1080 loses its bottom 8 rows. A declared size that is zero or larger in either direction is
    // ignored.
    if (ispe && ispe->imageWidth && ispe->imageHeight &&
        ispe->imageWidth <= uint32_t(image.width) && ispe->imageHeight <= uint32_t(image.height) &&
        (ispe->imageWidth < uint32_t(image.width) || ispe->imageHeight < uint32_t(image.height))) {
        if (!ZAvifCropTopLeft(&picture.pixels, image.width, int32_t(ispe->imageWidth),
                              int32_t(ispe->imageHeight)))
            return false;
        picture.width = int32_t(ispe->imageWidth);
        picture.height = int32_t(ispe->imageHeight);
    }
    *out = static_cast<ZAvifPicture&&>(picture);
    return true;
}

bool ZAvifDecodeItem(const uint8_t* file, int64_t length, const ZAvifBoxTree* tree,
                     const ZAvifItem* item, const ZAvifTileList* tiles, ZAvifPicture* out) {
    // A null item also goes this way and ends up with the first mdat. The tile list matters only
    // to grids.
    if (!item || memcmp(item->itemType, "grid", 4) != 0)
        return ZAvifDecodeAv1Item(file, length, tree, item, nullptr, out);
    const uint8_t* data;
    int64_t size;
    uint8_t* owned;
    if (!ZAvifItemData(tree, file, length, item, &data, &size, &owned)) return false;
    bool ok = DecodeGrid(file, length, tree, item, tiles, data, size, out);
    ZFree(owned);
    return ok;
}
