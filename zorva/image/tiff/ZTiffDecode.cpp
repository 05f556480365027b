// IFD0 of a parsed file to 8-bit RGBA: the sample buffer is filled from the
// strips or tiles in file order, then converted pixel by pixel.
#include "ZTiffFile.h"

#include <cstring>

namespace {

constexpr int64_t kMaxBytes = 0x40000000;
constexpr int64_t kMaxPixels = 67108864;
constexpr int64_t kMaxTileBytes = 268435456;

// DecodeRgba fills this and checks its values before passing it on; the helpers below index
// buffers by it without checking again.
struct Layout {
    uint32_t width, height, compression, predictor, samples, bits, photometric;
    int64_t rowBytes;
    bool bigEndian;
    bool alpha; // the sample after the colour ones is alpha
};

bool Supported(uint32_t compression) {
    return compression == 0 || compression == 1 || compression == 5 || compression == 8 ||
           compression == 32946 || compression == 32773;
}

// Keep this in step with ConvertRow, which has a path for each kind accepted here. Two samples of
// 1 bit are refused because the bilevel path takes one bit per pixel.
bool PixelKindSupported(const Layout& l) {
    if (l.photometric == 0 || l.photometric == 1) {
        if (l.samples > 1) return l.samples == 2 && (l.bits == 8 || l.bits == 16);
        return l.bits == 1 || l.bits == 8 || l.bits == 16;
    }
    if (l.photometric == 2)
        return (l.samples == 3 || l.samples == 4) && (l.bits == 8 || l.bits == 16);
    return false;
}

// The high byte of a 16-bit sample is its first byte in a big-endian file.
uint8_t Sample(const uint8_t* pixel, uint32_t index, const Layout& l) {
    if (l.bits == 8) return pixel[index];
    return pixel[index * 2 + (l.bigEndian ? 0 : 1)];
}

void ConvertRow(const uint8_t* row, uint8_t* out, const Layout& l) {
    if (l.bits == 1) {
        for (uint32_t x = 0; x < l.width; ++x, out += 4) {
            // Pixels are packed from the high bit down: x = 10 is in byte 1, shifted right by 7 -
            // 2 = 5.
            bool set = row[x >> 3] >> (7 - (x & 7)) & 1;
            // Photometric 1 makes a set bit white, photometric 0 makes it black.
            uint8_t v = set == (l.photometric == 1) ? 255 : 0;
            out[0] = out[1] = out[2] = v;
            out[3] = 255;
        }
        return;
    }
    if (l.bits == 8 && l.photometric == 2) {
        // The common case, kept free of per-sample branches.
        for (uint32_t x = 0; x < l.width; ++x, out += 4, row += l.samples) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
            out[3] = l.alpha ? row[3] : 255;
        }
        return;
    }
    // Whole bytes by now, as 1-bit rows have returned: four 16-bit samples take 8 bytes.
    uint32_t pixelBytes = l.samples * l.bits / 8;
    for (uint32_t x = 0; x < l.width; ++x, out += 4, row += pixelBytes) {
        if (l.photometric == 2) {
            out[0] = Sample(row, 0, l);
            out[1] = Sample(row, 1, l);
            out[2] = Sample(row, 2, l);
            out[3] = l.alpha ? Sample(row, 3, l) : 255;
        } else {
            uint8_t grey = Sample(row, 0, l);
            // Photometric 0 stores white as 0, so the grey is inverted; the alpha sample is not.
            out[0] = out[1] = out[2] = l.photometric == 0 ? uint8_t(255 - grey) : grey;
            out[3] = l.alpha ? Sample(row, 1, l) : 255;
        }
    }
}

// An extra sample is alpha (associated or not, or undeclared) unless
// ExtraSamples calls it unspecified (0): then it is skipped.
bool ExtraIsAlpha(const ZTiffFile& f, const Layout& l) {
    if (l.samples != (l.photometric == 2 ? 4u : 2u)) return false;
    uint32_t kind = 0;
    // ReadArray wants exactly one 2- or 4-byte value, so an absent tag or one of another shape
    // fails here and the sample is taken as alpha.
    return !f.ReadArray(f.FindEntryIndex(338), &kind, 1) || kind != 0;
}

// Copies the part of a tile inside the image into the sample buffer.
void PlaceTile(const uint8_t* tile, int64_t tileRowBytes, uint32_t tileW, uint32_t tileH,
               uint32_t x0, uint32_t y0, uint8_t* samples, const Layout& l) {
    // Tiles at the right and bottom edges are cropped: with width 100 and tile width 64, the
    // second tile gives 100 - 64 = 36 columns. The subtraction can't wrap, since FillTiles starts
    // each tile inside the image.
    uint32_t w = l.width - x0 < tileW ? l.width - x0 : tileW;
    uint32_t h = l.height - y0 < tileH ? l.height - y0 : tileH;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = tile + y * tileRowBytes;
        uint8_t* dst = samples + (y0 + y) * l.rowBytes;
        if (l.bits != 1) {
            int64_t pixelBytes = l.bits / 8 * l.samples;
            memcpy(dst + x0 * pixelBytes, src, size_t(w * pixelBytes));
            continue;
        }
        // A tile may start in the middle of a destination byte (tile width 12 puts the second at
        // bit 12), so bits move one at a time and the neighbours in that byte are kept.
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t at = x0 + x;
            uint8_t mask = uint8_t(0x80 >> (at & 7));
            if (src[x >> 3] >> (7 - (x & 7)) & 1)
                dst[at >> 3] |= mask;
            else
                dst[at >> 3] &= uint8_t(~mask);
        }
    }
}

// Strips fill the buffer in order, each bounded by the bytes still missing;
// RowsPerStrip is not consulted and missing rows stay zero.
bool FillStrips(const ZTiffFile& f, uint8_t* samples, const Layout& l) {
    int64_t total = l.rowBytes * l.height, written = 0;
    // Strips left over once the buffer is full are ignored, and running out of strips early is no
    // failure; a strip that decodes to nothing is.
    for (int32_t i = 0; i < f.ChunkCount() && written < total; ++i) {
        ZBytes part = f.DecodeChunk(f.Chunk(i), l.compression, total - written);
        if (part.Size() <= 0) return false;
        memcpy(samples + written, part.Data(), size_t(part.Size()));
        written += part.Size();
    }
    // Differencing restarts at each row, so one pass over the joined rows serves all strips. Rows
    // that were never filled stay zero, as sums of zeros.
    if (l.predictor == 2)
        ZTiffFile::UndoPredictor(samples, l.width, l.height, l.rowBytes, l.samples, l.bits,
                                 l.bigEndian);
    return true;
}

bool FillTiles(const ZTiffFile& f, uint8_t* samples, const Layout& l) {
    uint32_t tileW = f.TagValue(322), tileH = f.TagValue(323);
    if (tileW < 1 || tileW > 65535 || tileH < 1 || tileH > 65535) return false;
    // Rounds up so that partial tiles count: width 100 with tile width 64 gives 163 / 64 = 2
    // across.
    uint32_t across = (l.width + tileW - 1) / tileW, down = (l.height + tileH - 1) / tileH;
    int64_t needed = int64_t(across) * down;
    if (needed < 1 || needed > f.ChunkCount()) return false;
    // Each tile row is padded to a whole byte: 12 bilevel pixels take (12 + 7) / 8 = 2 bytes.
    int64_t tileRowBytes = (int64_t(l.bits) * tileW * l.samples + 7) / 8;
    int64_t tileBytes = tileRowBytes * tileH;
    if (tileBytes < 1 || tileBytes > kMaxTileBytes) return false;
    ZBytes tile = ZBytes::WithSize(int32_t(tileBytes), false);
    if (tile.Size() != tileBytes) return false;
    for (uint32_t ty = 0; ty < down; ++ty) {
        for (uint32_t tx = 0; tx < across; ++tx) {
            ZBytes part =
                f.DecodeChunk(f.Chunk(int32_t(ty * across + tx)), l.compression, tileBytes);
            if (part.Size() <= 0) return false;
            uint8_t* t = tile.WritableData();
            memcpy(t, part.Data(), size_t(part.Size()));
            // The buffer is reused for every tile, so the rest must be cleared after a short one
            // or pixels of the previous tile would show.
            memset(t + part.Size(), 0, size_t(tileBytes - part.Size()));
            // Has to happen before PlaceTile: differences run from the tile's own left edge over
            // its full width, which cropping would lose.
            if (l.predictor == 2)
                ZTiffFile::UndoPredictor(t, tileW, tileH, tileRowBytes, l.samples, l.bits,
                                         l.bigEndian);
            PlaceTile(t, tileRowBytes, tileW, tileH, tx * tileW, ty * tileH, samples, l);
        }
    }
    return true;
}

} // namespace

// Checks sizes and format before allocating anything, gathers the strips or tiles in a packed
// sample buffer, then converts it row by row. Any refusal or decoding failure gives an empty
// result, not a partial image.
ZBytes ZTiffFile::DecodeRgba() const {
    if (!IsLoaded()) return {};
    Layout l{};
    l.width = Width();
    l.height = Height();
    if (l.width < 1 || l.width > 65535 || l.height < 1 || l.height > 65535) return {};
    int64_t pixels = int64_t(l.width) * l.height;
    // The pixel limit is the tighter of the two: 67108864 pixels need 268435456 bytes of RGBA.
    if (pixels > kMaxPixels || pixels * 4 > kMaxBytes) return {};
    l.compression = Compression();
    if (!Supported(l.compression)) return {};
    l.predictor = TagValue(317);
    // TagValue gives 0 for an absent tag, which here means no predictor; samples and bits below
    // likewise fall back to 1.
    if (l.predictor == 0) l.predictor = 1;
    if (l.predictor != 1 && l.predictor != 2) return {};
    l.samples = SamplesPerPixel() ? SamplesPerPixel() : 1;
    l.bits = BitsPerSample() ? BitsPerSample() : 1;
    uint32_t planar = PlanarConfig();
    if (planar != 0 && planar != 1) return {};
    l.photometric = Photometric();
    if (!PixelKindSupported(l)) return {};
    // UndoPredictor does nothing for other depths, so 1-bit data would otherwise pass with its
    // differences still in place.
    if (l.predictor == 2 && l.bits != 8 && l.bits != 16) return {};
    if (!ChunksReady() || ChunkCount() < 1) return {};
    l.bigEndian = BigEndian();
    // Reads photometric and samples from the layout, so both must be set by now.
    l.alpha = ExtraIsAlpha(*this, l);
    l.rowBytes = (int64_t(l.samples) * l.bits * l.width + 7) / 8;
    int64_t total = l.rowBytes * l.height;
    if (total > kMaxBytes) return {};
    // Must start zeroed, because FillStrips may leave the last rows unwritten.
    ZBytes samples = ZBytes::Zeroed(int32_t(total));
    if (samples.Size() != total) return {};
    bool filled = Tiled() ? FillTiles(*this, samples.WritableData(), l)
                          : FillStrips(*this, samples.WritableData(), l);
    if (!filled) return {};
    ZBytes rgba = ZBytes::WithSize(int32_t(pixels * 4), false);
    if (rgba.Size() != pixels * 4) return {};
    for (uint32_t y = 0; y < l.height; ++y)
        ConvertRow(samples.Data() + y * l.rowBytes, rgba.WritableData() + int64_t(y) * l.width * 4,
                   l);
    return rgba;
}
