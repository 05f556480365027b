/*
 * Converts strips of three or four components to RGBA by nearest sample. Picture columns are
 * mapped to stored columns once per chunk, then each picture row picks its stored rows and runs
 * the pixel loop built for the colour model. The strips hold one MCU row, so stored rows and
 * output rows both count from `first`.
 */
#include "ZJpegTableRows.h"
#include "ZJpegColorTables.h"
#include "ZJpegFrame.h"

namespace {

// Columns are mapped a chunk at a time, once for all the strip's rows.
constexpr int32_t kChunk = 256;

// value x k / 255, rounded.
inline uint8_t Scale(uint32_t value, uint32_t k) {
    // Adding 127 before the division rounds to nearest: 100 x 129 / 255 is 50.6 and gives 51.
    return uint8_t((value * k + 127) / 255);
}

struct Chunk {
    const uint8_t* row[4];    // each component's stored row
    const int32_t* column[4]; // its stored column of each pixel
    int32_t count;
};

// The model is a template argument, so its tests cost nothing per pixel. Only the four-component
// models touch row[3] and column[3], which are left unset for the others.
template <ZJpegColourModel kModel>
void Pixels(const Chunk& c, const ZJpegColorTableSet* tables, uint8_t* out) {
    for (int32_t i = 0; i < c.count; i++, out += 4) {
        uint32_t c0 = c.row[0][c.column[0][i]], c1 = c.row[1][c.column[1][i]];
        uint32_t c2 = c.row[2][c.column[2][i]];
        uint32_t rgb;
        if (kModel == kZJpegRgb || kModel == kZJpegCmyk)
            rgb = c0 | c1 << 8 | c2 << 16;
        else
            rgb = tables ? ZJpegTableYCbCr(*tables, int32_t(c0), int32_t(c1), int32_t(c2)) : 0;
        if (kModel == kZJpegYcck) rgb ^= 0xFFFFFF; // CMY from the converted RGB
        uint32_t r = rgb & 255, g = rgb >> 8 & 255, b = rgb >> 16 & 255;
        if (kModel == kZJpegCmyk || kModel == kZJpegYcck) {
            // K is stored inverted, so 255 leaves the colour as it is and 0 makes it black.
            uint32_t k = c.row[3][c.column[3][i]];
            r = Scale(r, k);
            g = Scale(g, k);
            b = Scale(b, k);
        }
        out[0] = uint8_t(r);
        out[1] = uint8_t(g);
        out[2] = uint8_t(b);
        out[3] = 255;
    }
}

void ChunkPixels(ZJpegColourModel model, const Chunk& c, const ZJpegColorTableSet* tables,
                 uint8_t* out) {
    switch (model) {
    case kZJpegRgb:
        return Pixels<kZJpegRgb>(c, tables, out);
    case kZJpegCmyk:
        return Pixels<kZJpegCmyk>(c, tables, out);
    case kZJpegYcck:
        return Pixels<kZJpegYcck>(c, tables, out);
    default:
        return Pixels<kZJpegYCbCr>(c, tables, out);
    }
}

} // namespace

void ZJpegTableRows(const ZJpegFrame& f, ZJpegColourModel model, int32_t first, int32_t rows,
                    uint8_t* out) {
    int32_t count = model == kZJpegCmyk || model == kZJpegYcck ? 4 : 3;
    // Without the tables every converted pixel is black, as ZJpegYCbCrToRgb
    // gives 0 then.
    ZJpegColorTableSet set;
    const ZJpegColorTableSet* tables = ZJpegGetColorTables(&set) ? &set : nullptr;
    int32_t columns[4][kChunk];
    for (int32_t x0 = 0; x0 < f.width; x0 += kChunk) {
        Chunk chunk;
        chunk.count = f.width - x0 < kChunk ? f.width - x0 : kChunk;
        for (int32_t c = 0; c < count; c++) {
            // With h 1 and hmax 2, pixels 6 and 7 both read stored column 3.
            for (int32_t i = 0; i < chunk.count; i++)
                columns[c][i] = (x0 + i) * f.comp[c].h / f.hmax;
            chunk.column[c] = columns[c];
        }
        for (int32_t y = first; y < first + rows; y++) {
            for (int32_t c = 0; c < count; c++) {
                int32_t v = f.comp[c].v;
                // The row within the whole component, less that of the strip's top: with v 1, vmax
                // 2 and first 16, picture row 19 gives 9 - 8 = 1.
                int32_t row = y * v / f.vmax - first * v / f.vmax;
                chunk.row[c] = f.comp[c].plane + int64_t(row) * f.PlaneStride(c);
            }
            ChunkPixels(model, chunk, tables, out + (int64_t(y - first) * f.width + x0) * 4);
        }
    }
}
