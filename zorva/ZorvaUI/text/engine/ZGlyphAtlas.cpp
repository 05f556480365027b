// The atlas planes: growth by copying rows into doubled planes, and the
// reset that empties atlas and cache together.
#include "ZAlloc.h"
#include "ZGlyphEngine.h"

#include <cstring>

namespace {

// A zeroed plane of w x h pixels of `bytes` each, with the old rows copied in.
uint8_t* Enlarge(const uint8_t* old, int32_t ow, int32_t oh, int32_t w, int32_t h, int32_t bytes) {
    auto* plane = static_cast<uint8_t*>(ZCalloc(h, uint64_t(w) * bytes));
    if (!plane) return nullptr;
    // Row by row, because the new plane has a longer stride. Without an old plane the result is
    // simply blank.
    for (int32_t y = 0; old && y < oh; y++)
        memcpy(plane + int64_t(y) * w * bytes, old + int64_t(y) * ow * bytes, size_t(ow) * bytes);
    return plane;
}

} // namespace

bool ZGlyphEngine::GrowAtlas(int32_t newWidth, int32_t newHeight) {
    if (newWidth < atlasWidth || newHeight < atlasHeight) return false;
    // An unchanged size counts as failure, so a caller that grows in a loop stops instead of
    // spinning.
    if (newWidth == atlasWidth && newHeight == atlasHeight) return false;
    if (newWidth > kZGlyphMaxAtlasSide || newHeight > kZGlyphMaxAtlasSide) return false;
    // Both new planes are made before an old one is freed, so running out of memory leaves the
    // engine as it was.
    uint8_t* plane = Enlarge(coverage, atlasWidth, atlasHeight, newWidth, newHeight, 1);
    uint8_t* colours = nullptr;
    if (plane && colour) {
        colours = Enlarge(colour, atlasWidth, atlasHeight, newWidth, newHeight, 4);
        if (!colours) {
            ZFree(plane);
            return false;
        }
    }
    if (!plane) return false;
    ZFree(coverage);
    ZFree(colour);
    ZFree(derived);
    coverage = plane;
    colour = colours;
    derived = nullptr;
    atlasWidth = newWidth;
    atlasHeight = newHeight;
    version++;
    // Pixel rectangles stay valid because rows keep their positions; only the texture coordinates
    // depend on the size. An x of 128 goes from 0.5 in a 256 wide atlas to 0.25 in one of 512.
    // Entries without pixels are skipped.
    for (int32_t i = 0; i < capacity; i++) {
        ZGlyphCacheEntry& e = table[i];
        if (e.key == 0 || e.x1 <= e.x || e.y1 <= e.y) continue;
        e.u0 = float(e.x) / float(newWidth), e.v0 = float(e.y) / float(newHeight);
        e.u1 = float(e.x1) / float(newWidth), e.v1 = float(e.y1) / float(newHeight);
    }
    return true;
}

void ZGlyphEngine::ResetAtlas() {
    // Zero bytes make each key 0, the mark of an empty slot. Cache and planes must go together, or
    // entries would point at erased pixels.
    if (table) memset(static_cast<void*>(table), 0, size_t(capacity) * sizeof(ZGlyphCacheEntry));
    count = 0;
    int64_t pixels = int64_t(atlasWidth) * atlasHeight;
    if (coverage) memset(coverage, 0, size_t(pixels));
    if (colour) memset(colour, 0, size_t(pixels) * 4);
    shelfX = shelfY = shelfHeight = 0;
    dirty = true;
    version++;
}
