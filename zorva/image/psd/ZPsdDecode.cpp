// The image data section: every channel's rows, raw or PackBits, into one
// planar buffer (8 bits a sample; 16-bit samples keep their high byte),
// then RGBA. The data is checked to hold every row before the planes are
// allocated.
#include "ZImageEndian.h"
#include "ZPsd.h"

#include <cstring>

namespace {

constexpr int64_t kMaxPixels = 67108864;

struct Reader {
    const uint8_t* data;
    int64_t length;
    int64_t at;

    bool Has(int64_t n) const { return n >= 0 && length - at >= n; }
    // Skips a section behind a length of `bytes` bytes; false when it leaves the data.
    bool SkipSection(int32_t bytes) {
        if (!Has(bytes)) return false;
        uint64_t size = bytes == 4 ? ZImageBe32(data + at) : ZImageBe64(data + at);
        at += bytes;
        if (size > uint64_t(length - at)) return false;
        at += int64_t(size);
        return true;
    }
};

struct Layout {
    int32_t planes;
    int32_t alphaPlane; // -1 when none
};

bool PlanesFor(const ZPsdHeader& h, bool palette, Layout* out) {
    int32_t c = h.channels;
    switch (h.colourMode) {
    case kZPsdGrey:
    case kZPsdDuotone:
        *out = c >= 2 ? Layout{2, 1} : Layout{1, -1};
        return true;
    case kZPsdIndexed:
        *out = Layout{c >= 2 ? 2 : 1, -1};
        return palette;
    case kZPsdRgb:
        *out = c >= 4 ? Layout{4, 3} : Layout{3, -1};
        return c >= 3;
    case kZPsdCmyk:
        *out = c > 4 ? Layout{5, 4} : Layout{4, -1};
        return c >= 4;
    default:
        return false;
    }
}

// Keeps the first byte of each sample of a 16-bit row.
void StoreRow(const uint8_t* row, int32_t sampleBytes, int64_t width, uint8_t* plane) {
    if (sampleBytes == 1) {
        memcpy(plane, row, size_t(width));
        return;
    }
    for (int64_t x = 0; x < width; x++)
        plane[x] = row[2 * x];
}

// One PackBits row into exactly `size` bytes.
bool UnpackBits(const uint8_t* in, int64_t count, uint8_t* out, int64_t size) {
    int64_t i = 0, o = 0;
    while (i < count) {
        int32_t n = in[i++];
        if (n < 128) {
            int64_t run = n + 1;
            if (count - i < run || size - o < run) return false;
            memcpy(out + o, in + i, size_t(run));
            i += run;
            o += run;
        } else if (n > 128) {
            int64_t run = 257 - n;
            if (i >= count || size - o < run) return false;
            memset(out + o, in[i++], size_t(run));
            o += run;
        }
    }
    return o == size;
}

bool ReadRaw(const Reader& r, const ZPsdHeader& h, int32_t planes, uint8_t* planar) {
    int32_t sampleBytes = h.depth / 8;
    int64_t rowSize = int64_t(h.width) * sampleBytes;
    for (int64_t row = 0; row < int64_t(h.height) * planes; row++)
        StoreRow(r.data + r.at + row * rowSize, sampleBytes, h.width, planar + row * h.width);
    return true;
}

// The table of compressed row sizes (one per row of every channel, 16-bit
// in PSD, 32-bit in PSB) and the rows behind it.
struct RowTable {
    const uint8_t* counts;
    int32_t countBytes;
    int64_t Count(int64_t i) const {
        return countBytes == 2 ? ZImageBe16(counts + 2 * i) : ZImageBe32(counts + 4 * i);
    }
};

// Moves the reader to the first row; false unless every row lies in the data.
bool ReadRowTable(Reader& r, const ZPsdHeader& h, RowTable* table) {
    table->countBytes = h.version == 1 ? 2 : 4;
    int64_t rows = int64_t(h.channels) * h.height;
    if (!r.Has(rows * table->countBytes)) return false;
    table->counts = r.data + r.at;
    r.at += rows * table->countBytes;
    int64_t total = 0;
    for (int64_t i = 0; i < rows; i++)
        total += table->Count(i);
    return r.Has(total);
}

bool ReadPackBits(Reader& r, const ZPsdHeader& h, const RowTable& table, int32_t planes,
                  uint8_t* planar) {
    int32_t sampleBytes = h.depth / 8;
    int64_t rowSize = int64_t(h.width) * sampleBytes;
    ZBytes row = ZBytes::WithSize(int32_t(rowSize), false);
    if (row.Size() != rowSize) return false;
    for (int64_t i = 0; i < int64_t(planes) * h.height; i++) {
        int64_t count = table.Count(i);
        if (!UnpackBits(r.data + r.at, count, row.WritableData(), rowSize)) return false;
        StoreRow(row.Data(), sampleBytes, h.width, planar + i * h.width);
        r.at += count;
    }
    return true;
}

void ToRgba(const ZPsdHeader& h, const Layout& l, const uint8_t* palette, const uint8_t* planar,
            int64_t pixels, uint8_t* o) {
    const uint8_t* p[5];
    for (int32_t i = 0; i < l.planes; i++)
        p[i] = planar + i * pixels;
    for (int64_t i = 0; i < pixels; i++, o += 4) {
        o[3] = l.alphaPlane >= 0 ? p[l.alphaPlane][i] : 255;
        if (h.colourMode == kZPsdRgb) {
            o[0] = p[0][i], o[1] = p[1][i], o[2] = p[2][i];
        } else if (h.colourMode == kZPsdCmyk) {
            // Stored inverted: 255 is no ink.
            uint32_t k = p[3][i];
            o[0] = uint8_t((k * p[0][i] + 127) / 255);
            o[1] = uint8_t((k * p[1][i] + 127) / 255);
            o[2] = uint8_t((k * p[2][i] + 127) / 255);
        } else if (h.colourMode == kZPsdIndexed) {
            uint8_t index = p[0][i];
            o[0] = palette[index], o[1] = palette[256 + index], o[2] = palette[512 + index];
        } else {
            o[0] = o[1] = o[2] = p[0][i];
        }
    }
}

} // namespace

bool ZPsdDecodeRgba(const uint8_t* data, int64_t length, int32_t* width, int32_t* height,
                    ZBytes* pixels) {
    ZPsdHeader h;
    if (!data || length < 30 || !width || !height || !pixels || !ZPsdReadHeader(data, length, &h))
        return false;
    int64_t count = int64_t(h.width) * h.height;
    if ((h.depth != 8 && h.depth != 16) || count > kMaxPixels) return false;
    Reader r{data, length, 26};
    if (!r.Has(4)) return false;
    uint32_t modeData = ZImageBe32(data + 26);
    const uint8_t* palette = h.colourMode == kZPsdIndexed && modeData >= 768 ? data + 30 : nullptr;
    if (!r.SkipSection(4) || !r.SkipSection(4) || !r.SkipSection(h.version == 1 ? 4 : 8))
        return false;
    if (!r.Has(2)) return false;
    uint16_t compression = ZImageBe16(data + r.at);
    r.at += 2;
    Layout layout;
    if (compression > 1 || !PlanesFor(h, palette != nullptr, &layout)) return false;
    int64_t planarSize = layout.planes * count;
    if (planarSize < 1 || planarSize > 0x7fffffff) return false;
    // Every row must be in the data before anything sized by the header is allocated.
    RowTable table{};
    if (compression == 0 && !r.Has(count * (h.depth / 8) * layout.planes)) return false;
    if (compression == 1 && !ReadRowTable(r, h, &table)) return false;
    ZBytes planar = ZBytes::WithSize(int32_t(planarSize), false);
    if (planar.Size() != planarSize) return false;
    memset(planar.WritableData(), 255, size_t(planarSize));
    bool ok = compression == 0 ? ReadRaw(r, h, layout.planes, planar.WritableData())
                               : ReadPackBits(r, h, table, layout.planes, planar.WritableData());
    if (!ok) return false;
    ZBytes out = ZBytes::WithSize(int32_t(count * 4), false);
    if (out.Size() != count * 4) return false;
    ToRgba(h, layout, palette, planar.Data(), count, out.WritableData());
    *width = int32_t(h.width);
    *height = int32_t(h.height);
    *pixels = static_cast<ZBytes&&>(out);
    return true;
}
