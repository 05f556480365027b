// One opened TrueType/OpenType font: where its tables lie in the caller's
// bytes. Every read of the font functions is checked against the lengths
// recorded here; the opener has checked each of them against the file size.
// An offset of 0 means the table is absent.
#pragma once

#include <cstdint>

struct ZFontTable {
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct ZFontInfo {
    const uint8_t* data = nullptr; // the whole font file, not owned
    uint64_t size = 0;
    int32_t glyphCount = 0; // numGlyphs of maxp
    int32_t locaFormat = 0; // 0 short, 1 long
    ZFontTable head, loca, glyf, hhea, hmtx;
    ZFontTable sbix, colr, cpal, cblc, cbdt; // colour tables
    ZFontTable cmap;                         // the one subtable used for lookups
    int32_t cmapFormat = 0;                  // 4, 6 or 12; 0 without a usable one
};

// Reads the table directory of the font in data[0, size) (not copied) and
// picks its character map. False when the bytes are not a font of one face
// or a table record lies outside the file.
bool ZFontOpen(ZFontInfo* font, const uint8_t* data, uint64_t size);
// True when the font carries sbix, COLR or CBLC.
bool ZFontHasColour(const ZFontInfo* font);
// unitsPerEm of head; 0 without a head table.
int32_t ZFontUnitsPerEm(const ZFontInfo* font);
