// Creating and destroying an engine over fonts already in memory.
#include "ZAlloc.h"
#include "ZGlyphEngine.h"

#include <cmath>

namespace {

constexpr int32_t kInitialTable = 256;

// Pixels per font unit: 32 pixels over 2048 units is 0.015625.
float ScaleFor(const ZFontInfo* font, float pixelSize) {
    int32_t upem = ZFontUnitsPerEm(font);
    return upem > 0 ? pixelSize / float(upem) : 0.0f;
}

} // namespace

bool ZGlyphEngineInit(ZGlyphEngine* e, const uint8_t* data, uint64_t size, float pixelSize,
                      float deviceScale, int32_t atlasSide) {
    // Frees what an earlier Init made, so the engine must already be a constructed object.
    // Fallbacks go too and have to be added again afterwards.
    ZGlyphEngineDestroy(e);
    // The negated comparisons refuse NaN as well as zero and negative sizes.
    if (!(pixelSize > 0) || !std::isfinite(pixelSize) || !(deviceScale > 0) ||
        !std::isfinite(deviceScale) || atlasSide < 1 || atlasSide > kZGlyphMaxAtlasSide)
        return false;
    if (!ZFontOpen(&e->font, data, size) || ZFontUnitsPerEm(&e->font) == 0) return false;
    e->pixelSize = pixelSize;
    e->deviceScale = deviceScale;
    e->fontScale = ScaleFor(&e->font, pixelSize);
    e->table = static_cast<ZGlyphCacheEntry*>(ZCalloc(kInitialTable, sizeof(ZGlyphCacheEntry)));
    e->coverage = static_cast<uint8_t*>(ZCalloc(atlasSide, uint64_t(atlasSide)));
    // Either allocation may have succeeded alone; Destroy releases whichever did.
    if (!e->table || !e->coverage) {
        ZGlyphEngineDestroy(e);
        return false;
    }
    // Must match the table allocated above and be a power of two, as FindSlot masks with it.
    e->capacity = kInitialTable;
    e->atlasWidth = e->atlasHeight = atlasSide;
    e->ready = true;
    return true;
}

bool ZGlyphEngineAddFallback(ZGlyphEngine* e, const uint8_t* data, uint64_t size) {
    // Call after ZGlyphEngineInit, because the scale below comes from the engine's pixelSize.
    if (e->fallbackCount >= kZGlyphMaxFallbacks) return false;
    ZGlyphFallback& f = e->fallbacks[e->fallbackCount];
    if (!ZFontOpen(&f.font, data, size) || ZFontUnitsPerEm(&f.font) == 0) {
        // The slot is cleared so that a font which opened but has no unitsPerEm leaves nothing
        // behind for the next attempt.
        f = ZGlyphFallback();
        return false;
    }
    f.scale = ScaleFor(&f.font, e->pixelSize);
    f.verticalAdjust = 0;
    e->fallbackCount++;
    return true;
}

void ZGlyphEngineDestroy(ZGlyphEngine* e) {
    ZFree(e->coverage);
    ZFree(e->colour);
    ZFree(e->derived);
    ZFree(e->table);
    // With the pointers null, a second Destroy frees nothing twice.
    e->coverage = e->colour = e->derived = nullptr;
    e->table = nullptr;
    e->capacity = e->count = 0;
    e->atlasWidth = e->atlasHeight = 0;
    e->shelfX = e->shelfY = e->shelfHeight = 0;
    e->fallbackCount = 0;
    // Fonts only refer to the caller's data, so dropping the reference is enough and that memory
    // stays with the caller.
    e->font = ZFontInfo();
    for (ZGlyphFallback& f : e->fallbacks)
        f = ZGlyphFallback();
    e->ready = false;
    e->dirty = false;
    e->error.Clear();
}
