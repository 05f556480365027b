// sbix: per-strike glyph records holding PNG data or a dupe of another glyph.
#include "ZColourGlyph.h"
#include "ZColourStrike.h"
#include "ZFontBytes.h"
#include "ZFontRaster.h"

#include <cmath>

namespace {

constexpr uint32_t kPng = 0x706E6720;  // "png "
constexpr uint32_t kDupe = 0x64757065; // "dupe"

struct Strike {
    uint64_t at = 0; // within sbix
    int32_t ppem = 0;
};

// The strike nearest at or above the target, else the largest.
bool ChooseStrike(const ZFontInfo* f, int32_t target, Strike* out) {
    // Offsets in this table, those of the strikes included, count from the start of sbix, so t
    // stays the base for each read below.
    const uint8_t* t = f->data + f->sbix.offset;
    uint64_t length = f->sbix.length;
    if (length < 8) return false;
    uint64_t count = ZFontU32(t + 4);
    // The count comes from the font, so the whole offset array is checked before the loop. Being
    // 64-bit, 4 * count cannot wrap.
    if (!ZFontFits(8, 4 * count, length)) return false;
    Strike above, largest;
    for (uint64_t i = 0; i < count; i++) {
        uint64_t at = ZFontU32(t + 8 + 4 * i);
        if (!ZFontFits(at, 4, length)) continue;
        int32_t ppem = ZFontU16(t + at);
        if (ppem == 0) continue;
        // With strikes of 32, 64 and 128 ppem, a target of 50 picks 64, since shrinking loses less
        // than enlarging. A target of 200 leaves above empty, and 128 is used.
        if (ppem >= target && (!above.ppem || ppem < above.ppem)) above = Strike{at, ppem};
        if (ppem > largest.ppem) largest = Strike{at, ppem};
    }
    *out = above.ppem ? above : largest;
    // A ppem of 0 marks an unfilled Strike, so callers that get true may divide by ppem.
    return out->ppem != 0;
}

// The glyph's record [start, end) within sbix.
bool GlyphRecord(const ZFontInfo* f, const Strike& s, int32_t glyph, uint64_t* start,
                 uint64_t* end) {
    // A dupe's target comes from the font and passes through here too, so the range check covers
    // both.
    if (glyph < 0 || glyph >= f->glyphCount) return false;
    uint64_t offsets = s.at + 4 + 4ull * glyph;
    // Eight bytes, because a record's end is the next glyph's offset and both are read.
    if (!ZFontFits(offsets, 8, f->sbix.length)) return false;
    const uint8_t* t = f->data + f->sbix.offset;
    *start = s.at + ZFontU32(t + offsets);
    *end = s.at + ZFontU32(t + offsets + 4);
    // Each record opens with two 16-bit origins and a 4-byte tag. Equal offsets, an empty glyph,
    // fail here as well.
    return *end >= *start + 8 && *end <= f->sbix.length;
}

} // namespace

bool ZFontFindSbixImage(const ZFontInfo* font, int32_t glyph, int32_t targetPpem,
                        ZFontSbixRef* out) {
    *out = ZFontSbixRef();
    Strike strike;
    if (!font || !font->sbix.offset || !ChooseStrike(font, targetPpem, &strike)) return false;
    const uint8_t* t = font->data + font->sbix.offset;
    uint64_t start, end;
    if (!GlyphRecord(font, strike, glyph, &start, &end)) return false;
    // A dupe is followed once. The second record must itself be a PNG, so dupes that point at each
    // other cannot loop.
    if (ZFontU32(t + start + 4) == kDupe) {
        if (end - start < 10) return false;
        if (!GlyphRecord(font, strike, ZFontU16(t + start + 8), &start, &end)) return false;
    }
    if (ZFontU32(t + start + 4) != kPng) return false;
    // Points into the font's own data, so it lives only as long as that data does.
    out->png = t + start + 8;
    out->length = uint32_t(end - start - 8);
    out->ppem = strike.ppem;
    out->originX = ZFontS16(t + start);
    out->originY = ZFontS16(t + start + 2);
    return true;
}

bool ZFontSbixGlyphRgba(const ZFontInfo* font, int32_t glyph, float scale, float verticalAdjust,
                        ZColourImage* out) {
    *out = ZColourImage();
    int32_t target = ZFontStrikeTarget(font, glyph, scale);
    ZFontSbixRef ref;
    if (!target || !ZFontFindSbixImage(font, glyph, target, &ref)) return false;
    ZColourImage img;
    float factor;
    if (!ZFontDecodeStrike(font, ref.png, ref.length, ref.ppem, scale, &img, &factor)) return false;
    img.left = int32_t(std::round(ref.originX * factor));
    // originY goes up from the baseline to the image's bottom edge, while top goes down to its top
    // edge. With originY -10, factor 0.5, height 40 and no adjustment, top is -(-5 + 40) = -35. A
    // positive verticalAdjust lowers the image.
    img.top = int32_t(std::round(-(ref.originY * factor - verticalAdjust + img.height)));
    *out = img;
    return true;
}
