// palette_tokens: the colour index maps of a palette block, coded along
// anti-diagonals with a context from the already decoded neighbours.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

namespace {

// Fills the luma and chroma colour index maps of the current block from the bitstream.
// ZAv1PaletteTokens clips the block to the frame and runs ReadMap for the planes that have a
// palette. For each position after the first, ReadMap gets a context and a ranking of colours from
// ZAv1PaletteColorContext, then decodes a rank in that ranking. The maps use a row stride of 64 in
// the writer and in the context function, so the two must agree.
constexpr int kStride = 64;

// Any n outside 2 to 7 lands on the 8-colour tables, so callers must pass a palette size of 2 to
// 8.
uint16_t* ColorCdf(ZAv1CdfContext* c, bool uv, int n, int ctx) {
    switch (n) {
    case 2:
        return uv ? c->PaletteSize2UVColorCdf[ctx] : c->PaletteSize2YColorCdf[ctx];
    case 3:
        return uv ? c->PaletteSize3UVColorCdf[ctx] : c->PaletteSize3YColorCdf[ctx];
    case 4:
        return uv ? c->PaletteSize4UVColorCdf[ctx] : c->PaletteSize4YColorCdf[ctx];
    case 5:
        return uv ? c->PaletteSize5UVColorCdf[ctx] : c->PaletteSize5YColorCdf[ctx];
    case 6:
        return uv ? c->PaletteSize6UVColorCdf[ctx] : c->PaletteSize6YColorCdf[ctx];
    case 7:
        return uv ? c->PaletteSize7UVColorCdf[ctx] : c->PaletteSize7YColorCdf[ctx];
    default:
        return uv ? c->PaletteSize8UVColorCdf[ctx] : c->PaletteSize8YColorCdf[ctx];
    }
}

struct MapSize {
    int blockWidth, blockHeight, onscreenWidth, onscreenHeight;
};

// The first index has no neighbours and is read without a context. A diagonal runs from its top
// right cell down to the left, so the left, above and above-left cells lie on earlier diagonals
// and are known when a cell is decoded.
void ReadMap(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, uint8_t* map, int n, bool uv,
             const MapSize& m) {
    map[0] = uint8_t(ZAv1ReadNs(d, uint32_t(n)));
    uint8_t order[8];
    for (int i = 1; i < m.onscreenHeight + m.onscreenWidth - 1; i++) {
        // These bounds keep the column below the onscreen width and the row i - j below the
        // onscreen height. For 8 wide and 4 high, diagonal 5 runs from column 5 to column 2, which
        // is rows 0 to 3.
        int from = i < m.onscreenWidth - 1 ? i : m.onscreenWidth - 1;
        int to = i - m.onscreenHeight + 1 > 0 ? i - m.onscreenHeight + 1 : 0;
        for (int j = from; j >= to; j--) {
            int ctx = ZAv1PaletteColorContext(map, i - j, j, n, order);
            int symbol = ZAv1ReadSymbol(d, ColorCdf(s->TileCdfs, uv, n, ctx), n);
            // The symbol is a position in the ranking, so it has to be mapped back to a colour
            // index here.
            map[(i - j) * kStride + j] = order[symbol];
        }
    }
    // Cells beyond the frame edge are not coded and repeat the last visible column. This comes
    // before the row fill, which copies whole rows including these columns.
    for (int i = 0; i < m.onscreenHeight; i++)
        for (int j = m.onscreenWidth; j < m.blockWidth; j++)
            map[i * kStride + j] = map[i * kStride + m.onscreenWidth - 1];
    for (int i = m.onscreenHeight; i < m.blockHeight; i++)
        for (int j = 0; j < m.blockWidth; j++)
            map[i * kStride + j] = map[(m.onscreenHeight - 1) * kStride + j];
}

} // namespace

// Left and above weigh 2 and above-left weighs 1, summed per colour. With left and above-left 2
// and above 0, colour 2 scores 3 and colour 0 scores 2, so the order starts 2, 0, 1.
int ZAv1PaletteColorContext(const uint8_t* colorMap, int r, int c, int n, uint8_t colorOrder[8]) {
    int scores[PALETTE_COLORS];
    for (int i = 0; i < PALETTE_COLORS; i++) {
        scores[i] = 0;
        colorOrder[i] = uint8_t(i);
    }
    // Indices come from earlier reads of this map, all below n.
    if (c > 0) scores[colorMap[r * kStride + c - 1] & 7] += 2;
    if (r > 0 && c > 0) scores[colorMap[(r - 1) * kStride + c - 1] & 7] += 1;
    if (r > 0) scores[colorMap[(r - 1) * kStride + c] & 7] += 2;
    // A partial sort that moves the best remaining score to the front and shifts the others down
    // by one. The strict comparison lets the lower position win a tie, and colours that are not
    // moved keep their relative order.
    for (int i = 0; i < PALETTE_NUM_NEIGHBORS; i++) {
        int maxScore = scores[i], maxIdx = i;
        for (int j = i + 1; j < n; j++)
            if (scores[j] > maxScore) {
                maxScore = scores[j];
                maxIdx = j;
            }
        if (maxIdx == i) continue;
        uint8_t maxOrder = colorOrder[maxIdx];
        for (int k = maxIdx; k > i; k--) {
            scores[k] = scores[k - 1];
            colorOrder[k] = colorOrder[k - 1];
        }
        scores[i] = maxScore;
        colorOrder[i] = maxOrder;
    }
    int hash = 0;
    for (int i = 0; i < PALETTE_NUM_NEIGHBORS; i++)
        hash += scores[i] * Palette_Color_Hash_Multipliers[i];
    // A hash past the limit or a negative table entry gives context 0, which keeps the CDF index
    // from going negative.
    int ctx = hash <= PALETTE_MAX_COLOR_CONTEXT_HASH ? Palette_Color_Context[hash] : 0;
    return ctx < 0 ? 0 : ctx;
}

void ZAv1PaletteTokens(ZAv1DecoderState* s, ZAv1SymbolDecoder* d) {
    int blockHeight = Num_4x4_Blocks_High[s->MiSize] * 4;
    int blockWidth = Num_4x4_Blocks_Wide[s->MiSize] * 4;
    int onscreenHeight = (s->MiRows - s->MiRow) * MI_SIZE;
    int onscreenWidth = (s->MiCols - s->MiCol) * MI_SIZE;
    if (onscreenHeight > blockHeight) onscreenHeight = blockHeight;
    if (onscreenWidth > blockWidth) onscreenWidth = blockWidth;
    if (s->PaletteSizeY)
        ReadMap(s, d, s->ColorMapY, s->PaletteSizeY, false,
                {blockWidth, blockHeight, onscreenWidth, onscreenHeight});
    if (!s->PaletteSizeUV) return;
    int subX = s->seq.subsampling_x, subY = s->seq.subsampling_y;
    MapSize m = {blockWidth >> subX, blockHeight >> subY, onscreenWidth >> subX,
                 onscreenHeight >> subY};
    // Narrow chroma is widened, visible part included: a luma width of 4 halves to 2 and becomes
    // 4.
    if (m.blockWidth < 4) {
        m.blockWidth += 2;
        m.onscreenWidth += 2;
    }
    if (m.blockHeight < 4) {
        m.blockHeight += 2;
        m.onscreenHeight += 2;
    }
    ReadMap(s, d, s->ColorMapUV, s->PaletteSizeUV, true, m);
}
