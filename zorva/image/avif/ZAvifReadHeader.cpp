// The header summary: displayed size, bit depth, monochrome, alpha and
// sequence flags, from the box tree alone.
#include "ZAlloc.h"
#include "ZAvifBoxTree.h"
#include "ZAvifBrand.h"
#include "ZAvifFile.h"

namespace {

constexpr int64_t kMaxFile = int64_t(1) << 30;

int64_t PixelLimit() {
    // A positive ZAvifMaxPixels sets the limit; zero or a negative value falls back to 2^28
    // pixels.
    return ZAvifMaxPixels > 0 ? ZAvifMaxPixels : int64_t(1) << 28;
}

// Starts from the ispe size, narrows it by clap, then swaps the sides for irot. The crop is
// measured on the unrotated picture, so the swap has to stay last: 4000x3000 with angle 1 reads as
// 3000x4000.
bool ReadSize(ZAvifBoxTree* tree, const ZAvifItem* primary, ZAvifHeader* h) {
    const ZAvifProperty* ispe = ZAvifItemProperty(tree, primary, kZAvifPropIspe);
    if (!ispe) ispe = ZAvifFirstProperty(tree, kZAvifPropIspe);
    if (!ispe || ispe->imageWidth == 0 || ispe->imageHeight == 0) return false;
    if (int64_t(ispe->imageWidth) * ispe->imageHeight > PixelLimit()) return false;
    h->width = ispe->imageWidth;
    h->height = ispe->imageHeight;
    const ZAvifProperty* clap = ZAvifItemProperty(tree, primary, kZAvifPropClap);
    // The offset denominators are tested although only the size is used here, because
    // ZAvifApplyClap ignores a window with a zero in one of them and the two must agree.
    if (clap && clap->clap[1] && clap->clap[3] && clap->clap[5] && clap->clap[7]) {
        uint32_t cropW = clap->clap[0] / clap->clap[1], cropH = clap->clap[2] / clap->clap[3];
        if (cropW && cropH && cropW <= h->width && cropH <= h->height) {
            h->width = cropW;
            h->height = cropH;
        }
    }
    const ZAvifProperty* irot = ZAvifItemProperty(tree, primary, kZAvifPropIrot);
    if (irot && (irot->angle & 1)) {
        uint32_t t = h->width;
        h->width = h->height;
        h->height = t;
    }
    return true;
}

void ReadDepth(ZAvifBoxTree* tree, const ZAvifItem* primary, ZAvifHeader* h) {
    const ZAvifProperty* av1C = ZAvifItemProperty(tree, primary, kZAvifPropAv1C);
    // A primary item without av1C takes the depth of its first tile; only then does the first av1C
    // of the table count, since that one may belong to another item.
    if (!av1C && tree->hasPrimaryTiles && tree->primaryTiles.count > 0)
        av1C =
            ZAvifItemProperty(tree, ZAvifFindItem(tree, tree->primaryTiles.ids[0]), kZAvifPropAv1C);
    if (!av1C) av1C = ZAvifFirstProperty(tree, kZAvifPropAv1C);
    if (av1C) {
        h->bitDepth = av1C->bitDepth;
        h->monochrome = av1C->monochrome;
        return;
    }
    h->bitDepth = 8;
    h->monochrome = 0;
    const ZAvifProperty* pixi = ZAvifItemProperty(tree, primary, kZAvifPropPixi);
    if (pixi && pixi->bitDepth) {
        h->bitDepth = pixi->bitDepth;
        h->monochrome = pixi->monochrome;
    }
}

bool AnyAlphaAuxC(const ZAvifBoxTree* tree) {
    // Entry 0 means no property, so the table runs from 1 to propertyCount inclusive.
    for (uint32_t i = 1; i <= tree->propertyCount; i++)
        if (tree->properties[i].kind == kZAvifPropAuxC && tree->properties[i].isAlpha) return true;
    return false;
}

} // namespace

bool ZAvifReadHeader(const uint8_t* data, int64_t length, ZAvifHeader* header) {
    *header = ZAvifHeader();
    if (!data || length < 16 || length > kMaxFile) return false;
    // On the heap because the item extents alone take 256 x 16 x 16 bytes, 64 KiB. ZAvifParseBoxes
    // zeroes it.
    ZAvifBoxTree* tree = static_cast<ZAvifBoxTree*>(ZMalloc(sizeof(ZAvifBoxTree)));
    if (!tree) return false;
    bool ok = ZAvifParseBoxes(data, length, tree, false);
    ZAvifHeader h;
    if (ok) {
        const ZAvifItem* primary =
            tree->hasPrimary ? ZAvifFindItem(tree, tree->primaryItemId) : nullptr;
        // Once the boxes parse, only the size can fail the call; ReadDepth falls back to 8-bit
        // colour.
        ok = ReadSize(tree, primary, &h);
        ReadDepth(tree, primary, &h);
        h.hasAlpha = tree->hasAlpha || AnyAlphaAuxC(tree);
        h.isSequence = ZAvifHasBrand(data, length, "avis");
    }
    ZFree(tree);
    if (ok) *header = h;
    return ok;
}
