// A lookup: the cache first; on a miss, room in the cache, the font that
// draws the character, its image, a place on a shelf of the atlas.
#include "ZGlyphEngine.h"

#include "ZAlloc.h"
#include "ZFontGlyphs.h"
#include "ZGlyphSource.h"

#include <cstring>

namespace {

// Returns false so that callers can record the reason and leave in one statement.
bool Fail(ZGlyphEngine* e, const char* why) {
    e->error.AssignCString(why);
    return false;
}

void Answer(const ZGlyphCacheEntry& entry, ZGlyphInfo* out) {
    *out =
        ZGlyphInfo{entry.x,  entry.y,  entry.x1,       entry.y1,       entry.u0,      entry.v0,
                   entry.u1, entry.v1, entry.bearingX, entry.bearingY, entry.advance, entry.colour};
}

// A slot for a new key, growing the table or emptying everything when the
// table is too full; null when there is none even then.
ZGlyphCacheEntry* MakeRoom(ZGlyphEngine* e, uint32_t key) {
    bool found;
    ZGlyphCacheEntry* slot = ZGlyphEngine::FindSlot(e->table, e->capacity, key, &found);
    // At capacity 256 this is reached with 191 entries, since 4 * 192 = 768 = 3 * 256.
    if ((!slot || 4 * (int64_t(e->count) + 1) >= 3 * int64_t(e->capacity)) &&
        e->capacity < kZGlyphMaxTable) {
        // The result is not needed: if growing fails, the old table is still there and the next
        // lookup returns its slot.
        e->GrowTable(e->capacity ? e->capacity * 2 : 256);
        slot = ZGlyphEngine::FindSlot(e->table, e->capacity, key, &found);
    }
    // At the largest size, or when growing fails, the table may fill until one slot is left empty,
    // and then everything is dropped.
    if (!slot || e->count >= e->capacity - 1) {
        e->ResetAtlas();
        slot = ZGlyphEngine::FindSlot(e->table, e->capacity, key, &found);
    }
    return slot;
}

bool Fits(const ZGlyphEngine* e, int32_t w, int32_t h) {
    // shelfX is left out because Place has already moved to a new shelf if the rest of this one
    // was too narrow.
    return e->shelfY + h <= e->atlasHeight && w <= e->atlasWidth;
}

// Finds the shelf position for a w x h image, growing the atlas or, when it
// cannot grow, emptying it; *slot is looked up again after a reset.
bool Place(ZGlyphEngine* e, int32_t w, int32_t h, uint32_t key, ZGlyphCacheEntry** slot) {
    // In an atlas 256 wide, a 20 pixel image at shelfX 240 would end at 260, so it opens the next
    // shelf below the tallest image of this one.
    if (e->shelfX + w > e->atlasWidth) {
        e->shelfY += e->shelfHeight;
        e->shelfX = e->shelfHeight = 0;
    }
    // Growth keeps pixel positions, so the current shelf stays valid and simply gains room to the
    // right and below.
    while (!Fits(e, w, h) &&
           (e->atlasWidth < kZGlyphMaxAtlasSide || e->atlasHeight < kZGlyphMaxAtlasSide)) {
        int32_t nw = e->atlasWidth * 2, nh = e->atlasHeight * 2;
        if (!e->GrowAtlas(nw < kZGlyphMaxAtlasSide ? nw : kZGlyphMaxAtlasSide,
                          nh < kZGlyphMaxAtlasSide ? nh : kZGlyphMaxAtlasSide))
            break;
    }
    if (Fits(e, w, h)) return true;
    // After the reset the key belongs in the first slot of its probe path. The old slot may lie
    // further along, where a later lookup would stop short of it.
    e->ResetAtlas();
    bool found;
    *slot = ZGlyphEngine::FindSlot(e->table, e->capacity, key, &found);
    if (!*slot) return Fail(e, "glyph table full");
    // Still too small only if the atlas could not grow to the image's size.
    return Fits(e, w, h) || Fail(e, "atlas full");
}

bool CopyIn(ZGlyphEngine* e, const ZGlyphImage& img) {
    // Made at the current atlas size, since both planes share one set of coordinates; GrowAtlas
    // keeps them equal from then on.
    if (img.colour && !e->colour) {
        e->colour = static_cast<uint8_t*>(ZCalloc(e->atlasHeight, uint64_t(e->atlasWidth) * 4));
        if (!e->colour) return Fail(e, "OOM");
    }
    for (int32_t y = 0; y < img.height; y++) {
        int64_t at = int64_t(e->shelfY + y) * e->atlasWidth + e->shelfX;
        memcpy(e->coverage + at, img.coverage + int64_t(y) * img.width, size_t(img.width));
        if (img.colour)
            memcpy(e->colour + at * 4, img.colour + int64_t(y) * img.width * 4,
                   size_t(img.width) * 4);
    }
    return true;
}

float Advance(const ZGlyphEngine* e, const ZGlyphSource& s) {
    int32_t advance = 0, lsb = 0;
    ZFontGlyphMetrics(s.font, s.glyph, &advance, &lsb);
    // Font units to device pixels to logical units: 600 units at 0.02 with a device scale of 2
    // advance by 6.
    return float(advance) * s.scale / e->deviceScale;
}

// Stores an entry without pixels (an empty glyph or an invisible character).
bool StoreEmpty(ZGlyphEngine* e, ZGlyphCacheEntry* slot, uint32_t key, const ZGlyphImage& img,
                float advance, ZGlyphInfo* out) {
    *slot = ZGlyphCacheEntry{key,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             float(img.left) / e->deviceScale,
                             float(img.top) / e->deviceScale,
                             advance,
                             0};
    // Empty glyphs take up a slot and so count towards the load. No pixels change, so dirty and
    // version stay as they are.
    e->count++;
    Answer(*slot, out);
    return true;
}

bool Store(ZGlyphEngine* e, uint32_t key, const ZGlyphSource& source, ZGlyphImage& img,
           ZGlyphCacheEntry* slot, ZGlyphInfo* out) {
    float advance = Advance(e, source);
    // A fresh image makes the bearings zero, but the advance is kept: a space still moves the pen.
    if (!img.coverage || img.width < 1 || img.height < 1)
        return StoreEmpty(e, slot, key, ZGlyphImage(), advance, out);
    // Refused before Place, which would otherwise empty the atlas for an image that can never fit.
    if (img.width > kZGlyphMaxAtlasSide || img.height > kZGlyphMaxAtlasSide)
        return Fail(e, "atlas full");
    // Place may replace slot. On failure nothing has been written to it and count is unchanged, so
    // the key stays absent.
    if (!Place(e, img.width, img.height, key, &slot) || !CopyIn(e, img)) return false;
    int32_t x = e->shelfX, y = e->shelfY;
    // One spare pixel to the right and below keeps filtered sampling from picking up a neighbour.
    // A 10 pixel image at x 0 puts the next one at 11.
    e->shelfX += img.width + 1;
    if (img.height + 1 > e->shelfHeight) e->shelfHeight = img.height + 1;
    e->dirty = true;
    e->version++;
    // Read after Place, which may have enlarged the atlas.
    float w = float(e->atlasWidth), h = float(e->atlasHeight);
    *slot = ZGlyphCacheEntry{key,
                             x,
                             y,
                             x + img.width,
                             y + img.height,
                             float(x) / w,
                             float(y) / h,
                             float(x + img.width) / w,
                             float(y + img.height) / h,
                             float(img.left) / e->deviceScale,
                             float(img.top) / e->deviceScale,
                             advance,
                             uint8_t(img.colour ? 1 : 0)};
    e->count++;
    Answer(*slot, out);
    return true;
}

} // namespace

bool ZGlyphEngine::GetGlyph(ZGlyphEngine** handle, uint32_t key, ZGlyphInfo* out) {
    ZGlyphEngine* e = handle ? *handle : nullptr;
    if (!e || !e->ready || !out) return false;
    bool found;
    ZGlyphCacheEntry* slot = FindSlot(e->table, e->capacity, key, &found);
    if (found) {
        Answer(*slot, out);
        return true;
    }
    // Replaces the slot found above, since the table may have moved. It can also empty the atlas,
    // so even a lookup that fails later may make earlier answers stale.
    slot = MakeRoom(e, key);
    if (!slot) return Fail(e, "glyph table full");
    uint32_t cp = key & kZGlyphCodePointMask;
    // An explicit emoji bit wins, then an explicit text bit; the built-in table decides only when
    // neither is set.
    bool emoji = (key & kZGlyphEmojiPresentation) ||
                 (!(key & kZGlyphTextPresentation) && ZGlyphDefaultsToEmoji(cp));
    ZGlyphSource source;
    if (!ZGlyphChooseSource(e, cp, emoji, &source)) {
        // Asked only after the fonts, so a font that maps such a character still draws it.
        // Otherwise it is cached with no pixels and no advance.
        if (ZGlyphIsInvisible(cp)) return StoreEmpty(e, slot, key, ZGlyphImage(), 0, out);
        // Glyph 0 is the font's missing-glyph shape. It is cached under this key, so the fonts are
        // not searched again until a reset.
        source = ZGlyphSource{&e->font, 0, e->fontScale, 0};
    }
    ZGlyphImage img;
    if (!ZGlyphRenderImage(source, &img)) return Fail(e, "OOM");
    bool ok = Store(e, key, source, img, slot, out);
    // Store copies the pixels into the atlas, so the image is freed whether or not that worked.
    ZGlyphFreeImage(&img);
    return ok;
}
