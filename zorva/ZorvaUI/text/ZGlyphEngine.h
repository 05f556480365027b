// The glyph engine: fonts, a glyph cache and an atlas. Only what the text
// measurer needs is here so far: its sizes, the ready flag, the last error
// and the lookup entry point, which answers false until the engine holds
// fonts.
#pragma once

#include "ZString.h"

#include <cstdint>

// Cache key bits beside the 21-bit code point.
constexpr uint32_t kZGlyphEmojiPresentation = 0x40000000;
constexpr uint32_t kZGlyphTextPresentation = 0x20000000;

struct ZGlyphInfo {
    int32_t x, y, x1, y1; // atlas rectangle
    float u0, v0, u1, v1; // texture coordinates
    float bearingX, bearingY, advance;
    uint8_t colour;
};

struct ZGlyphEngine {
    float pixelSize = 0;   // font size in pixels, for fallback advances
    float fontScale = 0;   // pixels per font unit of the primary font
    float deviceScale = 1; // metrics are divided by it
    bool ready = false;    // lookups answer false until set
    ZString error;         // why the last lookup failed

    // handle: a pointer to the engine pointer. False without an engine, a
    // ready one, or an output; otherwise the glyph of `key`.
    static bool GetGlyph(ZGlyphEngine** handle, uint32_t key, ZGlyphInfo* out);
};

// The key of code point cp: with the emoji bit when the bytes after it are
// U+FE0F, with the text bit when they are U+FE0E.
uint32_t ZGlyphPresentationKey(uint32_t cp, const char* next, int32_t length);
