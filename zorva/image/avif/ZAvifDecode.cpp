// The primary image of an AVIF file: colour, alpha, then the container's
// clean aperture, rotation and mirror.
#include "ZAlloc.h"
#include "ZAvifDecodeItem.h"
#include "ZAvifFile.h"
#include "ZAvifTransforms.h"
#include "ZColorManagement.h"

namespace {

// Without a pitm box the first item stands in. Null is an accepted result: ZAvifDecodeItem then
// takes the first mdat directly.
const ZAvifItem* PrimaryItem(ZAvifBoxTree* tree) {
    if (tree->hasPrimary) return ZAvifFindItem(tree, tree->primaryItemId);
    return tree->itemCount > 0 ? &tree->items[0] : nullptr;
}

// A missing alpha item leaves the picture as it is, while one that fails to decode fails the whole
// picture. An alpha image built from tiles uses secondTiles, the first dimg list that does not
// belong to the primary item.
bool AddAlpha(const uint8_t* data, int64_t length, ZAvifBoxTree* tree, ZAvifPicture* colour) {
    if (!tree->hasAlpha) return true;
    const ZAvifItem* alphaItem = ZAvifFindItem(tree, tree->alphaItemId);
    if (!alphaItem) return true;
    ZAvifPicture alpha;
    const ZAvifTileList* tiles = tree->hasSecondTiles ? &tree->secondTiles : nullptr;
    if (!ZAvifDecodeItem(data, length, tree, alphaItem, tiles, &alpha)) return false;
    return ZAvifMergeAlpha(&colour->pixels, colour->width, colour->height, alpha.pixels,
                           alpha.width, alpha.height, tree->premultiplied);
}

// An embedded profile converts to sRGB (silently left alone when it cannot),
// then the picture is cropped, rotated and mirrored.
bool ApplyContainerProperties(ZAvifBoxTree* tree, const ZAvifItem* primary, ZAvifPicture* p) {
    // Colour conversion goes first, while width and height still describe the decoded buffer.
    const ZAvifProperty* icc = ZAvifItemProperty(tree, primary, kZAvifPropIcc);
    if (icc && icc->payload && icc->payloadLength > 0)
        ZIccApplyProfile(icc->payload, icc->payloadLength, p->pixels.WritableData(),
                         int64_t(p->width) * p->height);
    // The order matters: the crop is given in unrotated coordinates, and the mirror acts on the
    // turned picture. Crop and rotation get the sizes by pointer because they can change them.
    if (const ZAvifProperty* clap = ZAvifItemProperty(tree, primary, kZAvifPropClap))
        if (!ZAvifApplyClap(&p->pixels, &p->width, &p->height, *clap)) return false;
    if (const ZAvifProperty* irot = ZAvifItemProperty(tree, primary, kZAvifPropIrot))
        if (irot->angle && !ZAvifRotate(&p->pixels, &p->width, &p->height, irot->angle))
            return false;
    if (const ZAvifProperty* imir = ZAvifItemProperty(tree, primary, kZAvifPropImir))
        if (!ZAvifMirror(&p->pixels, p->width, p->height, imir->axis)) return false;
    return true;
}

bool DecodeTree(const uint8_t* data, int64_t length, ZAvifBoxTree* tree, ZAvifPicture* out) {
    if (!ZAvifParseBoxes(data, length, tree, false)) return false;
    const ZAvifItem* primary = PrimaryItem(tree);
    const ZAvifTileList* tiles = tree->hasPrimaryTiles ? &tree->primaryTiles : nullptr;
    ZAvifPicture picture;
    if (!ZAvifDecodeItem(data, length, tree, primary, tiles, &picture)) return false;
    // Alpha is merged before the container properties, so that crop, rotation and mirror move it
    // together with the colour.
    if (!AddAlpha(data, length, tree, &picture)) return false;
    if (primary && !ApplyContainerProperties(tree, primary, &picture)) return false;
    *out = static_cast<ZAvifPicture&&>(picture);
    return true;
}

} // namespace

bool ZAvifDecode(const uint8_t* data, int64_t length, ZBytes* pixels, int32_t* width,
                 int32_t* height) {
    *width = 0;
    *height = 0;
    if (!data || length < 16) return false;
    // The block needs no clearing here, as ZAvifParseBoxes zeroes it before it is read. It is
    // freed before the result is tested, which covers both outcomes.
    ZAvifBoxTree* tree = static_cast<ZAvifBoxTree*>(ZMalloc(sizeof(ZAvifBoxTree)));
    if (!tree) return false;
    ZAvifPicture picture;
    bool ok = DecodeTree(data, length, tree, &picture);
    ZFree(tree);
    if (!ok) return false;
    *pixels = static_cast<ZBytes&&>(picture.pixels);
    *width = picture.width;
    *height = picture.height;
    return true;
}

bool ZAvifDecodeBytes(const ZBytes& file, ZBytes* pixels, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    // The sizes are zeroed before this test, so an empty file also reports 0 by 0.
    if (file.Size() <= 0) return false;
    return ZAvifDecode(file.Data(), file.Size(), pixels, width, height);
}
