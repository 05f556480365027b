// Character map lookups, formats 4, 6 and 12.
#include "ZFontBytes.h"
#include "ZFontGlyphs.h"

namespace {

int32_t Format4(const uint8_t* t, uint32_t length, uint32_t cp) {
    if (length < 16 || cp > 0xFFFF) return 0;
    uint32_t own = ZFontU16(t + 2);
    // The subtable's own length can only tighten the bound; a zero or larger value is ignored.
    if (own != 0 && own < length) length = own;
    uint32_t segX2 = ZFontU16(t + 6);
    // Four arrays of segX2 bytes follow the 14-byte header, with 2 bytes of padding after the
    // first, hence 16 + 4 * segX2.
    if (segX2 < 2 || segX2 % 2 || 16 + 4ull * segX2 > length) return 0;
    uint32_t segs = segX2 / 2;
    const uint8_t* ends = t + 14;
    uint32_t lo = 0, hi = segs;
    while (lo < hi) { // first segment whose endCode >= cp
        uint32_t mid = (lo + hi) / 2;
        if (ZFontU16(ends + 2 * mid) < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == segs) return 0;
    uint32_t start = ZFontU16(t + 16 + segX2 + 2 * lo);
    // The search looked at end codes only, so cp may lie in the gap before this segment.
    if (cp < start) return 0;
    uint16_t delta = ZFontU16(t + 16 + 2 * segX2 + 2 * lo);
    uint32_t rangeAt = 16 + 3 * segX2 + 2 * lo;
    uint32_t range = ZFontU16(t + rangeAt);
    // The sum wraps at 65536 by design: cp 0x41 with delta 0xFFE0 gives glyph 0x21.
    if (range == 0) return uint16_t(cp + delta);
    // The range offset counts from its own position in the table: at 40, with range 8 and cp 3
    // past the start, the glyph is read at 54.
    uint64_t at = uint64_t(rangeAt) + range + 2ull * (cp - start);
    if (!ZFontFits(at, 2, length)) return 0;
    uint16_t g = ZFontU16(t + at);
    // A stored 0 means no glyph and must not have delta added.
    return g ? uint16_t(g + delta) : 0;
}

int32_t Format6(const uint8_t* t, uint32_t length, uint32_t cp) {
    if (length < 10) return 0;
    uint32_t first = ZFontU16(t + 6), count = ZFontU16(t + 8);
    // The first test guards the subtraction, which would wrap for a smaller cp.
    if (cp < first || cp - first >= count) return 0;
    uint64_t at = 10 + 2ull * (cp - first);
    return ZFontFits(at, 2, length) ? ZFontU16(t + at) : 0;
}

int32_t Format12(const uint8_t* t, uint32_t length, uint32_t cp) {
    if (length < 16) return 0;
    uint32_t groups = ZFontU32(t + 12);
    // A truncated table still answers from the whole groups it holds: 52 bytes leave room for (52
    // - 16) / 12 = 3.
    if (groups > (length - 16) / 12) groups = (length - 16) / 12;
    uint32_t lo = 0, hi = groups;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* g = t + 16 + 12 * mid;
        if (cp < ZFontU32(g))
            hi = mid;
        else if (cp > ZFontU32(g + 4))
            lo = mid + 1;
        else {
            uint32_t startGlyph = ZFontU32(g + 8);
            if (startGlyph & 0x80000000u) return 0;
            // Glyphs run in step with code points: cp 3 past the group's start, with startGlyph
            // 100, is glyph 103. Values beyond int32_t give 0.
            uint64_t glyph = uint64_t(startGlyph) + (cp - ZFontU32(g));
            return glyph >= 0x80000000u ? 0 : int32_t(glyph);
        }
    }
    return 0;
}

} // namespace

int32_t ZFontGlyphIndex(const ZFontInfo* font, uint32_t cp) {
    if (!font || !font->cmap.offset) return 0;
    const uint8_t* t = font->data + font->cmap.offset;
    uint32_t length = font->cmap.length;
    int32_t glyph = 0;
    switch (font->cmapFormat) {
    case 4:
        glyph = Format4(t, length, cp);
        break;
    case 6:
        glyph = Format6(t, length, cp);
        break;
    case 12:
        glyph = Format12(t, length, cp);
        break;
    default:
        return 0;
    }
    // One range check for the three formats, skipped when the glyph count is not known to be above
    // 0.
    if (font->glyphCount > 0 && glyph >= font->glyphCount) return 0;
    return glyph;
}
