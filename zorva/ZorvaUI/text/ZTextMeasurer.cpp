/*
 * Decodes UTF-8 one code point at a time and asks the engine for each advance, falling back to a
 * guess from the pixel size. The text ends early at the first sequence that cannot be decoded, and
 * the records before it still count.
 */
#include "ZTextMeasurer.h"

#include "ZGlyphEngine.h"
#include "ZUtf.h"

#include <new>

bool ZTextMeasurer::AcceptText(ZString text) {
    text.Clear();
    return true;
}

int32_t ZGlyphTextMeasurer::MeasureText(ZGlyphEngine** handle, ZString text, ZGlyphMeasure* out,
                                        int32_t maxCount) {
    if (!handle || text.IsEmpty() || !out || maxCount < 1) return 0;
    ZGlyphEngine* engine = *handle;
    const char* p = text.CStr();
    int32_t left = text.Length(), count = 0;
    while (left > 0 && count < maxCount) {
        uint32_t cp = 0;
        int32_t used = ZUtf::DecodeCodePoint(p, left, &cp);
        if (used <= 0) break;
        p += used;
        left -= used;
        ZGlyphMeasure& m = out[count++];
        m = ZGlyphMeasure{cp, cp, 0.0f, {0, 0}};
        ZGlyphInfo glyph;
        // p is already past cp, so the key sees the bytes that follow it; a variation selector
        // there still gets its own record next. At pixel size 16 the fallback is 8 for "A" and 16
        // for U+00E9; without an engine the advance stays 0.
        if (ZGlyphEngine::GetGlyph(handle, ZGlyphPresentationKey(cp, p, left), &glyph))
            m.advance = glyph.advance;
        else if (engine)
            m.advance = engine->pixelSize * (cp <= 0x7F ? 0.5f : 1.0f);
    }
    return count;
}

// Static storage never destroyed: a thread may still measure while the
// exit handlers run.
ZGlyphTextMeasurer& ZGlyphTextMeasurer::Instance() {
    static ZGlyphTextMeasurer* instance = [] {
        alignas(ZGlyphTextMeasurer) static unsigned char storage[sizeof(ZGlyphTextMeasurer)];
        return new (storage) ZGlyphTextMeasurer();
    }();
    return *instance;
}
