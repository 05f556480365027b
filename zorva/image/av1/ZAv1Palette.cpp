// Palette colours of a block (palette_mode_info) and the palette cache.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

namespace {

// Cache hits and newly coded colours are two ascending runs, so they still need merging into one
// order.
void SortColors(uint16_t* colors, int n) {
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && colors[j - 1] > colors[j]; j--) {
            uint16_t t = colors[j];
            colors[j] = colors[j - 1];
            colors[j - 1] = t;
        }
}

// Colours of Y (planeType 0, deltas + 1) or U (planeType 1): cache hits,
// one literal, then ascending deltas.
void ReadColors(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int planeType, uint16_t* colors,
                int size) {
    int bitDepth = s->seq.BitDepth;
    int32_t maxValue = (1 << bitDepth) - 1;
    uint16_t cache[16];
    int cacheN = ZAv1GetPaletteCache(s, planeType, cache);
    int idx = 0;
    // One bit per cache entry says whether it is reused; reading stops as soon as the palette is
    // full.
    for (int i = 0; i < cacheN && idx < size; i++)
        if (ZAv1ReadLiteral(d, 1)) colors[idx++] = cache[i];
    if (idx < size) colors[idx++] = uint16_t(ZAv1ReadLiteral(d, bitDepth));
    int paletteBits = 0;
    if (idx < size) paletteBits = bitDepth - 3 + int(ZAv1ReadLiteral(d, 2));
    for (; idx < size; idx++) {
        // Luma colours are distinct, so their delta is coded less 1; U colours may repeat.
        int32_t delta = int32_t(ZAv1ReadLiteral(d, paletteBits)) + (planeType == 0 ? 1 : 0);
        colors[idx] = uint16_t(ZAv1Clip3(0, maxValue, colors[idx - 1] + delta));
        // The width shrinks as the room above the last colour does. For 8-bit luma at 250, range
        // is 256 - 250 - 1 = 5, so 3 bits are enough for the next delta.
        int32_t range = (1 << bitDepth) - colors[idx] - (planeType == 0 ? 1 : 0);
        int bits = ZAv1CeilLog2(uint32_t(range > 0 ? range : 0));
        if (bits < paletteBits) paletteBits = bits;
    }
    SortColors(colors, size);
}

// V colours pair with U by index, so they are left unsorted. They come either as plain literals or
// as signed deltas from the previous one.
void ReadVColors(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    int bitDepth = s->seq.BitDepth;
    int32_t maxVal = 1 << bitDepth;
    uint16_t* v = s->palette_colors_v;
    if (!ZAv1ReadLiteral(d, 1)) {
        for (int idx = 0; idx < s->PaletteSizeUV; idx++)
            v[idx] = uint16_t(ZAv1ReadLiteral(d, bitDepth));
        return;
    }
    int paletteBits = bitDepth - 4 + int(ZAv1ReadLiteral(d, 2));
    v[0] = uint16_t(ZAv1ReadLiteral(d, bitDepth));
    for (int idx = 1; idx < s->PaletteSizeUV; idx++) {
        int32_t delta = int32_t(ZAv1ReadLiteral(d, paletteBits));
        if (delta && ZAv1ReadLiteral(d, 1)) delta = -delta;
        int32_t val = v[idx - 1] + delta;
        // Deltas wrap around the sample range: at 8 bits, 250 + 10 becomes 4.
        if (val < 0) val += maxVal;
        if (val >= maxVal) val -= maxVal;
        v[idx] = uint16_t(ZAv1Clip3(0, maxVal - 1, val));
    }
}

// Each cell has two sizes, luma first, hence the * 2.
int NeighbourLumaPalettes(const ZAv1DecoderState* s) {
    int ctx = 0;
    if (s->AvailU && s->PaletteSizes[ZAv1Cell(s, s->MiRow - 1, s->MiCol) * 2] > 0) ctx++;
    if (s->AvailL && s->PaletteSizes[ZAv1Cell(s, s->MiRow, s->MiCol - 1) * 2] > 0) ctx++;
    return ctx;
}

} // namespace

// Merges the ascending palettes of the blocks above and to the left into one ascending list
// without duplicates, and returns its length. With at most 8 colours each, 16 entries are enough.
int ZAv1GetPaletteCache(const ZAv1DecoderState* s, int planeType, uint16_t cache[16]) {
    int aboveN = 0, leftN = 0;
    const uint16_t *above = nullptr, *left = nullptr;
    // The palette above is ignored at every 64th luma row, so at MiRow 16 only the left one
    // counts.
    if ((s->MiRow * MI_SIZE) % 64 && s->MiRow > 0) {
        int32_t cell = ZAv1Cell(s, s->MiRow - 1, s->MiCol);
        aboveN = s->PaletteSizes[cell * 2 + planeType];
        above = s->PaletteColors + cell * 16 + planeType * 8;
    }
    if (s->AvailL) {
        int32_t cell = ZAv1Cell(s, s->MiRow, s->MiCol - 1);
        leftN = s->PaletteSizes[cell * 2 + planeType];
        left = s->PaletteColors + cell * 16 + planeType * 8;
    }
    int a = 0, l = 0, n = 0;
    while (a < aboveN || l < leftN) {
        uint16_t value;
        // On a tie the above colour is taken and the equal left one skipped: above 10, 20 and left
        // 10, 15 give 10, 15, 20.
        bool takeLeft = a >= aboveN || (l < leftN && left[l] < above[a]);
        if (takeLeft) {
            value = left[l++];
        } else {
            value = above[a++];
            if (l < leftN && left[l] == value) l++;
        }
        if (n == 0 || value != cache[n - 1]) cache[n++] = value;
    }
    return n;
}

// Expects YMode, UVMode and HasChroma to be set and both palette sizes to be zero, as it writes a
// size only when a palette is coded.
void ZAv1PaletteModeInfo(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    ZAv1CdfContext* c = s->TileCdfs;
    // 0 for an 8x8 block (1 + 1 - 2), up to 6 for 64x64 (4 + 4 - 2).
    int bsizeCtx = ZAv1Clip3(0, 6, Mi_Width_Log2[s->MiSize] + Mi_Height_Log2[s->MiSize] - 2);
    if (s->YMode == DC_PRED &&
        ZAv1ReadSymbol(d, c->PaletteYModeCdf[bsizeCtx][NeighbourLumaPalettes(s)], 2)) {
        s->PaletteSizeY = ZAv1ReadSymbol(d, c->PaletteYSizeCdf[bsizeCtx], PALETTE_SIZES) + 2;
        ReadColors(s, d, 0, s->palette_colors_y, s->PaletteSizeY);
    }
    if (!s->HasChroma || s->UVMode != DC_PRED) return;
    // The context is whether this block has a luma palette, so luma must be read first.
    if (!ZAv1ReadSymbol(d, c->PaletteUVModeCdf[s->PaletteSizeY > 0], 2)) return;
    s->PaletteSizeUV = ZAv1ReadSymbol(d, c->PaletteUVSizeCdf[bsizeCtx], PALETTE_SIZES) + 2;
    ReadColors(s, d, 1, s->palette_colors_u, s->PaletteSizeUV);
    ReadVColors(s, d);
}
