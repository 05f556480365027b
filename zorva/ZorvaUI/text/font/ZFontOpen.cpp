/*
 * Opens a font by checking its table directory and recording where the needed tables lie, without
 * copying any bytes. ZFontOpen checks the signature, ReadDirectory fills the table slots and the
 * glyph count, and PickCmap then narrows the character map to one subtable. The directory has to
 * be read first, since the loca format and the character map are found through its slots. The two
 * queries at the end work from the recorded offsets alone.
 */
#include "ZFontBytes.h"
#include "ZFontInfo.h"

#include <cstring>

namespace {

constexpr uint32_t kTrueType = 0x00010000;

uint32_t Tag(const char* t) {
    return ZFontU32(reinterpret_cast<const uint8_t*>(t));
}

ZFontTable* Slot(ZFontInfo* f, uint32_t tag) {
    struct Named {
        const char* tag;
        ZFontTable ZFontInfo::*table;
    };
    static const Named kTables[] = {
        {"head", &ZFontInfo::head}, {"loca", &ZFontInfo::loca}, {"glyf", &ZFontInfo::glyf},
        {"hhea", &ZFontInfo::hhea}, {"hmtx", &ZFontInfo::hmtx}, {"sbix", &ZFontInfo::sbix},
        {"COLR", &ZFontInfo::colr}, {"CPAL", &ZFontInfo::cpal}, {"CBLC", &ZFontInfo::cblc},
        {"CBDT", &ZFontInfo::cbdt}, {"cmap", &ZFontInfo::cmap},
    };
    for (const Named& n : kTables)
        if (Tag(n.tag) == tag) return &(f->*n.table);
    return nullptr;
}

// How much a cmap encoding record is preferred; 0 for one we do not use.
int32_t CmapRank(uint16_t platform, uint16_t encoding, uint16_t format) {
    // Unicode records outrank the others, and within each group format 12 beats 4 and 6, which
    // reach only 16-bit code points. A platform 3, encoding 1, format 4 record ranks 3 and loses
    // to a format 12 one at 4.
    bool full = format == 12, bmp = format == 4 || format == 6;
    if (!full && !bmp) return 0;
    bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (unicode) return full ? 4 : 3;
    return full ? 2 : 1;
}

// Chooses the Unicode subtable with the widest reach.
void PickCmap(ZFontInfo* f, ZFontTable table) {
    f->cmap = ZFontTable();
    const uint8_t* t = f->data + table.offset;
    if (!table.offset || table.length < 4) return;
    uint32_t count = ZFontU16(t + 2), best = 0;
    for (uint32_t i = 0; i < count && ZFontFits(4 + 8 * i, 8, table.length); i++) {
        const uint8_t* r = t + 4 + 8 * i;
        uint32_t at = ZFontU32(r + 4);
        if (!ZFontFits(at, 4, table.length)) continue;
        uint16_t format = ZFontU16(t + at);
        uint32_t rank = CmapRank(ZFontU16(r), ZFontU16(r + 2), format);
        // Ties keep the earlier record, and rank 0 never passes because best starts at 0.
        if (rank <= best) continue;
        best = rank;
        // The length runs to the end of the whole cmap table, not to the length the subtable
        // states for itself.
        f->cmap = ZFontTable{table.offset + at, table.length - at};
        f->cmapFormat = format;
    }
}

// Records the tables we read; f->cmap holds the whole cmap table until
// PickCmap narrows it to one subtable.
bool ReadDirectory(ZFontInfo* f) {
    uint32_t count = ZFontU16(f->data + 4);
    if (!ZFontFits(12, 16ull * count, f->size)) return false;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* r = f->data + 12 + 16 * i;
        uint32_t offset = ZFontU32(r + 8), length = ZFontU32(r + 12);
        // One record outside the file rejects the font, even for a table that is not used. The
        // maxp pass below relies on this and does not check its offset again.
        if (!ZFontFits(offset, length, f->size)) return false;
        ZFontTable* slot = Slot(f, ZFontU32(r));
        // If a tag occurs twice, the later record wins.
        if (!slot || offset == 0) continue;
        *slot = ZFontTable{offset, length};
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* r = f->data + 12 + 16 * i;
        if (ZFontU32(r) != Tag("maxp") || ZFontU32(r + 12) < 6) continue;
        f->glyphCount = ZFontU16(f->data + ZFontU32(r + 8) + 4);
    }
    return true;
}

} // namespace

bool ZFontOpen(ZFontInfo* font, const uint8_t* data, uint64_t size) {
    *font = ZFontInfo();
    // Table offsets are 32-bit, so a larger file is refused.
    if (!data || size < 12 || size > 0xFFFFFFFFu) return false;
    uint32_t version = ZFontU32(data);
    if (version != kTrueType && version != Tag("true") && version != Tag("OTTO")) return false;
    font->data = data;
    font->size = size;
    // The reset keeps a failed open from leaving data or half-filled slots behind.
    if (!ReadDirectory(font)) {
        *font = ZFontInfo();
        return false;
    }
    if (font->head.length >= 54) font->locaFormat = ZFontS16(data + font->head.offset + 50);
    // The table is passed by value because PickCmap clears f->cmap before reading from it.
    PickCmap(font, font->cmap);
    return true;
}

bool ZFontHasColour(const ZFontInfo* font) {
    return font && (font->sbix.offset || font->colr.offset || font->cblc.offset);
}

int32_t ZFontUnitsPerEm(const ZFontInfo* font) {
    if (!font || !font->head.offset || font->head.length < 20) return 0;
    return ZFontU16(font->data + font->head.offset + 18);
}
