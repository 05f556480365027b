// The glyph engine: a primary font and up to 8 fallbacks, a cache of glyphs
// keyed by code point and presentation, and an atlas of one coverage plane
// and (after the first colour glyph) one BGRA plane, packed in shelves and
// grown by doubling up to 2048 x 2048. When the cache or the atlas runs out
// of room, both are emptied at once; earlier answers are then stale. One
// thread uses an engine at a time.
#pragma once

#include "ZFontInfo.h"
#include "ZString.h"

#include <cstdint>

// Cache key bits beside the 21-bit code point.
constexpr uint32_t kZGlyphEmojiPresentation = 0x40000000;
constexpr uint32_t kZGlyphTextPresentation = 0x20000000;
constexpr uint32_t kZGlyphCodePointMask = 0x1FFFFF;

constexpr int32_t kZGlyphMaxFallbacks = 8;
constexpr int32_t kZGlyphMaxTable = 8192;
constexpr int32_t kZGlyphMaxAtlasSide = 2048;

struct ZGlyphInfo {
    int32_t x, y, x1, y1;              // atlas rectangle; x1 = x + width
    float u0, v0, u1, v1;              // texture coordinates
    float bearingX, bearingY, advance; // logical units; y down from the baseline
    uint8_t colour;                    // the pixels are in the colour plane too
};

struct ZGlyphCacheEntry {
    uint32_t key; // 0: empty slot
    int32_t x, y, x1, y1;
    float u0, v0, u1, v1;
    float bearingX, bearingY, advance;
    uint8_t colour;
};

struct ZGlyphFallback {
    ZFontInfo font;
    float scale = 0;          // pixels per font unit
    float verticalAdjust = 0; // pixels, for sbix images
};

struct ZGlyphEngine {
    ZFontInfo font;        // the primary font
    float pixelSize = 0;   // font size in pixels, for fallback advances
    float fontScale = 0;   // pixels per font unit of the primary font
    float deviceScale = 1; // metrics are divided by it
    bool ready = false;    // lookups answer false until set
    ZGlyphFallback fallbacks[kZGlyphMaxFallbacks];
    int32_t fallbackCount = 0;

    int32_t atlasWidth = 0, atlasHeight = 0;
    uint8_t* coverage = nullptr; // atlasWidth x atlasHeight
    uint8_t* colour = nullptr;   // x 4, BGRA; null until a colour glyph arrives
    uint8_t* derived = nullptr;  // a consumer's copy; freed whenever the atlas grows
    bool dirty = false;
    uint32_t version = 0; // changes on every reset, growth and addition
    int32_t shelfX = 0, shelfY = 0, shelfHeight = 0;

    ZGlyphCacheEntry* table = nullptr; // capacity a power of two
    int32_t capacity = 0;
    int32_t count = 0;
    ZString error; // why the last lookup failed

    // handle: a pointer to the engine pointer. False without an engine, a
    // ready one or an output, or on failure (error says why); otherwise
    // the glyph of `key`, rasterised or decoded on first use.
    static bool GetGlyph(ZGlyphEngine** handle, uint32_t key, ZGlyphInfo* out);
    // The slot of key in table: *found says whether it holds the key; null
    // when neither the key nor an empty slot is there.
    static ZGlyphCacheEntry* FindSlot(ZGlyphCacheEntry* table, int32_t capacity, uint32_t key,
                                      bool* found);
    // Rehashes into a zeroed table of newCapacity (larger, at most 8192).
    bool GrowTable(int32_t newCapacity);
    // Copies both planes into larger ones and updates texture coordinates.
    bool GrowAtlas(int32_t newWidth, int32_t newHeight);
    // Empties the cache and both planes.
    void ResetAtlas();
};

// Opens the primary font from data[0, size) (kept, not copied) at pixelSize
// device pixels, with an atlas of atlasSide x atlasSide; the engine is ready
// on true. deviceScale: device pixels per logical unit.
bool ZGlyphEngineInit(ZGlyphEngine* engine, const uint8_t* data, uint64_t size, float pixelSize,
                      float deviceScale, int32_t atlasSide);
// Adds a fallback font at the engine's pixel size; false when it does not
// open or all slots are used.
bool ZGlyphEngineAddFallback(ZGlyphEngine* engine, const uint8_t* data, uint64_t size);
// Frees the atlas and the cache; the engine is as new.
void ZGlyphEngineDestroy(ZGlyphEngine* engine);

// The key of code point cp: with the emoji bit when the bytes after it are
// U+FE0F, with the text bit when they are U+FE0E.
uint32_t ZGlyphPresentationKey(uint32_t cp, const char* next, int32_t length);
// cp is in the built-in table of emoji-presentation ranges.
bool ZGlyphDefaultsToEmoji(uint32_t cp);
