/*
 * Builds glyph keys and answers lookups, which fail on every path for now; the error text is set
 * only for a ready engine with an output.
 */
#include "ZGlyphEngine.h"

bool ZGlyphEngine::GetGlyph(ZGlyphEngine** handle, uint32_t key, ZGlyphInfo* out) {
    ZGlyphEngine* engine = handle ? *handle : nullptr;
    if (!engine || !engine->ready || !out) return false;
    // No font reader yet: a ready engine has nothing to draw from.
    (void)key;
    engine->error.AssignCString("no font");
    return false;
}

uint32_t ZGlyphPresentationKey(uint32_t cp, const char* next, int32_t length) {
    if (next && length >= 3 && uint8_t(next[0]) == 0xEF && uint8_t(next[1]) == 0xB8) {
        // U+2764 followed by EF B8 8F gives 0x40002764.
        if (uint8_t(next[2]) == 0x8F) return cp | kZGlyphEmojiPresentation;
        if (uint8_t(next[2]) == 0x8E) return cp | kZGlyphTextPresentation;
    }
    return cp;
}
