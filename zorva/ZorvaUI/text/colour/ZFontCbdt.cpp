// CBLC/CBDT: PNG strikes of bitDepth 32, index formats 1-5, image formats
// 17-19. Every read is bounded by the recorded table lengths.
#include "ZColourGlyph.h"
#include "ZColourStrike.h"
#include "ZFontBytes.h"
#include "ZFontRaster.h"

#include <cmath>

namespace {

constexpr uint32_t kSizeRecord = 48;

struct Location {
    uint64_t offset = 0, length = 0; // within CBDT
    int32_t imageFormat = 0;
    // Stays null for index formats 1, 3 and 4, which makes ReadImage refuse image format 19 there.
    const uint8_t* bigMetrics = nullptr; // from index formats 2 and 5
};

// The bitmap size record to use, or null.
const uint8_t* PickStrike(const ZFontInfo* f, int32_t glyph, int32_t target) {
    const uint8_t* t = f->data + f->cblc.offset;
    uint32_t length = f->cblc.length;
    if (length < 8) return nullptr;
    uint32_t sizes = ZFontU32(t + 4);
    const uint8_t *above = nullptr, *largest = nullptr;
    // The strike count comes from the font, so the loop also stops where the records leave the
    // table.
    for (uint32_t i = 0; i < sizes && ZFontFits(8 + uint64_t(i) * kSizeRecord, kSizeRecord, length);
         i++) {
        const uint8_t* r = t + 8 + i * kSizeRecord;
        int32_t ppem = r[45];
        // Bytes 40 and 42 hold the strike's first and last glyph, 45 its ppem and 46 its bit
        // depth.
        if (glyph < ZFontU16(r + 40) || glyph > ZFontU16(r + 42) || r[46] != 32 || ppem == 0)
            continue;
        // With strikes of 64, 109 and 136, a target of 100 picks 109 and a target of 200 falls
        // back to 136.
        if (ppem >= target && (!above || ppem < above[45])) above = r;
        if (!largest || ppem > largest[45]) largest = r;
    }
    return above ? above : largest;
}

// The image range from an index subtable at CBLC offset `at`.
bool ReadSubtable(const ZFontInfo* f, uint64_t at, int32_t first, int32_t last, int32_t glyph,
                  Location* loc) {
    const uint8_t* t = f->data + f->cblc.offset;
    uint64_t length = f->cblc.length;
    if (!ZFontFits(at, 8, length)) return false;
    const uint8_t* s = t + at;
    int32_t format = ZFontU16(s);
    loc->imageFormat = ZFontU16(s + 2);
    uint64_t base = ZFontU32(s + 4), i = uint64_t(glyph - first);
    uint64_t count = uint64_t(last - first) + 1;
    if (format == 1 || format == 3) {
        uint64_t size = format == 1 ? 4 : 2;
        // Two neighbouring offsets are needed, since an image's length is the distance to the next
        // one. With base 4 and offsets 100 and 340, the image starts at 104 and has 240 bytes.
        // Equal offsets give length 0, which ReadImage later refuses.
        if (!ZFontFits(at + 8 + i * size, 2 * size, length)) return false;
        const uint8_t* o = s + 8 + i * size;
        uint64_t a = size == 4 ? ZFontU32(o) : ZFontU16(o);
        uint64_t b = size == 4 ? ZFontU32(o + 4) : ZFontU16(o + 2);
        if (b < a) return false;
        loc->offset = base + a, loc->length = b - a;
        return true;
    }
    if (format == 2 || format == 5) {
        // The 12 bytes are the shared image size and the 8 bytes of metrics that all images of
        // this subtable share.
        if (!ZFontFits(at + 8, 12, length)) return false;
        uint64_t size = ZFontU32(s + 8);
        loc->bigMetrics = s + 12;
        if (format == 5) {
            if (!ZFontFits(at + 20, 4, length)) return false;
            uint64_t n = ZFontU32(s + 20);
            if (!ZFontFits(at + 24, 2 * n, length)) return false;
            // Format 5 lists its glyphs, so i changes from the distance to the first glyph into
            // the position in that list, which then selects the image.
            for (i = 0; i < n && ZFontU16(s + 24 + 2 * i) != glyph; i++) {
            }
            if (i == n) return false;
        } else if (i >= count) {
            return false;
        }
        loc->offset = base + i * size, loc->length = size;
        return true;
    }
    if (format == 4) {
        if (!ZFontFits(at + 8, 4, length)) return false;
        uint64_t n = ZFontU32(s + 8);
        // One pair beyond the n glyphs is required, because the last glyph's end offset is read
        // from the pair after it.
        if (!ZFontFits(at + 12, 4 * (n + 1), length)) return false;
        for (uint64_t k = 0; k < n; k++) {
            const uint8_t* pair = s + 12 + 4 * k;
            if (ZFontU16(pair) != glyph) continue;
            uint64_t a = ZFontU16(pair + 2), b = ZFontU16(pair + 6);
            if (b < a) return false;
            loc->offset = base + a, loc->length = b - a;
            return true;
        }
    }
    return false;
}

bool Locate(const ZFontInfo* f, const uint8_t* strike, int32_t glyph, Location* loc) {
    const uint8_t* t = f->data + f->cblc.offset;
    uint64_t array = ZFontU32(strike), count = ZFontU32(strike + 8);
    if (!ZFontFits(array, 8 * count, f->cblc.length)) return false;
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* e = t + array + 8 * i;
        int32_t first = ZFontU16(e), last = ZFontU16(e + 2);
        if (glyph < first || glyph > last) continue;
        // The first range that covers the glyph decides; if its subtable fails, later ranges are
        // not tried.
        return ReadSubtable(f, array + ZFontU32(e + 4), first, last, glyph, loc);
    }
    return false;
}

// Serves small and big metrics alike, since both begin with height, width and the horizontal
// bearings. The bearings are signed: byte 0xFE is -2.
void SmallMetrics(const uint8_t* m, ZFontBitmapRef* out) {
    out->height = m[0];
    out->width = m[1];
    out->bearingX = int8_t(m[2]);
    out->bearingY = int8_t(m[3]);
}

// The PNG inside the located image record.
bool ReadImage(const ZFontInfo* f, const Location& loc, ZFontBitmapRef* out) {
    if (!ZFontFits(loc.offset, loc.length, f->cbdt.length)) return false;
    const uint8_t* p = f->data + f->cbdt.offset + loc.offset;
    // Formats 17 and 18 put 5 or 8 bytes of metrics before the PNG's length field; format 19 has
    // none there, so its header stays 0.
    uint64_t header = loc.imageFormat == 17 ? 5 : loc.imageFormat == 18 ? 8 : 0;
    if (loc.imageFormat == 19) {
        if (!loc.bigMetrics) return false;
        SmallMetrics(loc.bigMetrics, out);
    } else if (header) {
        if (loc.length < header) return false;
        SmallMetrics(p, out);
    } else {
        return false;
    }
    // Must come before the subtraction below, which is unsigned and would wrap on a shorter
    // record.
    if (loc.length < header + 4) return false;
    uint64_t size = ZFontU32(p + header);
    // In a format 17 record of 109 bytes the PNG can have at most 100, after 5 bytes of metrics
    // and 4 of length.
    if (size == 0 || size >= 0x80000000u || size > loc.length - header - 4) return false;
    out->png = p + header + 4;
    out->length = uint32_t(size);
    return true;
}

} // namespace

bool ZFontFindCbdtBitmap(const ZFontInfo* font, int32_t glyph, int32_t targetPpem,
                         ZFontBitmapRef* out) {
    *out = ZFontBitmapRef();
    if (!font || !font->cblc.offset || !font->cbdt.offset || glyph < 0) return false;
    const uint8_t* strike = PickStrike(font, glyph, targetPpem);
    Location loc;
    if (!strike || !Locate(font, strike, glyph, &loc)) return false;
    // Filled apart from *out, because ReadImage may store metrics and then fail; the caller then
    // still sees an empty result.
    ZFontBitmapRef ref;
    if (!ReadImage(font, loc, &ref)) return false;
    ref.ppem = strike[45];
    *out = ref;
    return true;
}

bool ZFontCbdtGlyphRgba(const ZFontInfo* font, int32_t glyph, float scale, ZColourImage* out) {
    *out = ZColourImage();
    int32_t target = ZFontStrikeTarget(font, glyph, scale);
    ZFontBitmapRef ref;
    if (!target || !ZFontFindCbdtBitmap(font, glyph, target, &ref)) return false;
    ZColourImage img;
    float factor;
    if (!ZFontDecodeStrike(font, ref.png, ref.length, ref.ppem, scale, &img, &factor)) return false;
    // Strike metrics are in the strike's own pixels, so they take the same factor as the image.
    // The bearing points up and top points down, hence the sign: bearingY 100 at factor 0.5 gives
    // top -50.
    img.left = int32_t(std::round(ref.bearingX * factor));
    img.top = int32_t(std::round(-(ref.bearingY * factor)));
    *out = img;
    return true;
}
