// One icon image to RGBA. A DIB gets a file header in front and half its
// stored height (colour rows and AND mask rows share it), is decoded by
// ZBmpFile, then takes its alpha from 32-bit colour data or the AND mask.
#include "ZBmpFile.h"
#include "ZIcoFile.h"
#include "ZImageEndian.h"
#include "ZPngFile.h"

#include <cstring>

namespace {

constexpr int64_t kMaxPixels = 67108864;

struct Dib {
    uint32_t header;       // info header size
    int32_t width, height; // height: the colour rows only
    uint16_t bits;
    uint32_t compression;
    int64_t colourAt; // offset of the colour rows in the DIB
};

bool ReadDib(const ZBytes& bytes, Dib* dib) {
    const uint8_t* p = bytes.Data();
    int64_t size = bytes.Size();
    if (size < 40) return false;
    dib->header = ZImageLe32(p);
    if (dib->header < 40 || dib->header > size) return false;
    dib->width = int32_t(ZImageLe32(p + 4));
    dib->height = int32_t(ZImageLe32(p + 8)) / 2;
    dib->bits = ZImageLe16(p + 14);
    dib->compression = ZImageLe32(p + 16);
    uint32_t colours = ZImageLe32(p + 32);
    int64_t masks = dib->compression == kZBmpBitfields && dib->header == 40 ? 12 : 0;
    int64_t palette = colours ? colours : dib->bits <= 8 ? int64_t(1) << dib->bits : 0;
    dib->colourAt = dib->header + masks + 4 * palette;
    return dib->colourAt <= size;
}

// The DIB behind a 14-byte file header, with its height halved.
ZBytes AsBmpFile(const ZBytes& bytes, const Dib& dib) {
    int64_t total = 14 + int64_t(bytes.Size());
    if (total > 0x7fffffff) return {};
    ZBytes file = ZBytes::WithSize(int32_t(total), false);
    if (file.Size() != total) return {};
    uint8_t* f = file.WritableData();
    f[0] = 'B';
    f[1] = 'M';
    ZImagePutLe32(f + 2, uint32_t(total));
    ZImagePutLe32(f + 6, 0);
    ZImagePutLe32(f + 10, uint32_t(14 + dib.colourAt));
    memcpy(f + 14, bytes.Data(), size_t(bytes.Size()));
    ZImagePutLe32(f + 22, uint32_t(dib.height));
    return file;
}

int64_t Stride(int32_t width, int32_t bits) {
    return (int64_t(width) * bits + 31) / 32 * 4;
}

// Output row of stored row k.
int64_t OutputRow(int64_t k, int64_t rows, bool bottomUp) {
    return bottomUp ? rows - 1 - k : k;
}

// 32-bit plain RGB with any non-zero fourth byte: that byte is the alpha.
bool ApplyColourAlpha(const ZBytes& dibBytes, const Dib& dib, int64_t rows, uint8_t* rgba) {
    if (dib.bits != 32 || dib.compression != kZBmpRgb) return false;
    int64_t stride = Stride(dib.width, 32);
    if (dib.colourAt + rows * stride > dibBytes.Size()) return false;
    const uint8_t* colour = dibBytes.Data() + dib.colourAt;
    bool any = false;
    for (int64_t i = 0; i < rows * stride && !any; i += 4)
        any = colour[i + 3] != 0;
    if (!any) return false;
    for (int64_t k = 0; k < rows; k++) {
        uint8_t* out = rgba + OutputRow(k, rows, dib.height > 0) * dib.width * 4;
        for (int32_t x = 0; x < dib.width; x++)
            out[4 * x + 3] = colour[k * stride + 4 * x + 3];
    }
    return true;
}

// The AND mask: 1 bit a pixel, bottom-up after the colour rows; set bits are
// transparent. Ignored when the data does not hold all of it.
void ApplyAndMask(const ZBytes& dibBytes, const Dib& dib, int64_t rows, uint8_t* rgba) {
    int64_t maskAt = dib.colourAt + rows * Stride(dib.width, dib.bits);
    int64_t maskStride = Stride(dib.width, 1);
    if (maskAt + rows * maskStride > dibBytes.Size()) return;
    const uint8_t* mask = dibBytes.Data() + maskAt;
    for (int64_t k = 0; k < rows; k++) {
        uint8_t* out = rgba + (rows - 1 - k) * dib.width * 4;
        const uint8_t* m = mask + k * maskStride;
        for (int32_t x = 0; x < dib.width; x++)
            if (m[x / 8] >> (7 - x % 8) & 1) out[4 * x + 3] = 0;
    }
}

ZBytes DecodeDib(const ZBytes& bytes, int32_t* width, int32_t* height) {
    Dib dib;
    if (!ReadDib(bytes, &dib)) return {};
    // The icon limit from the header, before any decoding.
    int64_t rows = dib.height < 0 ? -int64_t(dib.height) : dib.height;
    if (dib.width <= 0 || rows <= 0 || int64_t(dib.width) * rows > kMaxPixels) return {};
    ZBytes file = AsBmpFile(bytes, dib);
    ZBmpFile bmp;
    if (file.Size() <= 0 || !bmp.Parse(file.Data(), file.Size())) return {};
    ZBytes rgba = bmp.DecodeRgba();
    int64_t w = bmp.Width();
    if (w != dib.width || rgba.Size() != w * rows * 4) return {};
    if (!rgba.MakeUnique()) return {};
    if (!ApplyColourAlpha(bytes, dib, rows, rgba.WritableData()))
        ApplyAndMask(bytes, dib, rows, rgba.WritableData());
    *width = int32_t(w);
    *height = int32_t(rows);
    return rgba;
}

ZBytes DecodePng(const ZBytes& bytes, int32_t* width, int32_t* height) {
    ZPngFile png;
    ZBytes rgba;
    if (!png.Parse(bytes.Data(), bytes.Size()) || !png.DecodeRgba(&rgba)) return {};
    *width = int32_t(png.Width());
    *height = int32_t(png.Height());
    return rgba;
}

ZBytes DecodeBmp(const ZBytes& bytes, int32_t* width, int32_t* height) {
    ZBmpFile bmp;
    if (!bmp.Parse(bytes.Data(), bytes.Size())) return {};
    ZBytes rgba = bmp.DecodeRgba();
    if (rgba.Size() <= 0) return {};
    *width = bmp.Width();
    *height = bmp.Height() < 0 ? -bmp.Height() : bmp.Height();
    return rgba;
}

} // namespace

ZBytes ZIcoFile::DecodeEntryRgba(int32_t index, int32_t* width, int32_t* height) const {
    int32_t w = 0, h = 0;
    ZBytes bytes = EntryBytes(index);
    if (bytes.Size() <= 0) return {};
    ZBytes rgba;
    if (ZIsPngSignature(bytes.Data(), bytes.Size())) rgba = DecodePng(bytes, &w, &h);
    if (rgba.Size() <= 0 && ZIsBmpSignature(bytes.Data(), bytes.Size()))
        rgba = DecodeBmp(bytes, &w, &h);
    if (rgba.Size() <= 0) rgba = DecodeDib(bytes, &w, &h);
    if (rgba.Size() <= 0) return {};
    if (width) *width = w;
    if (height) *height = h;
    return rgba;
}
