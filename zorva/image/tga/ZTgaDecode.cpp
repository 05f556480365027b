/*
 * Turns the bytes of a loaded TGA file into RGBA pixels. DecodeRgba works out where the colour map
 * and the pixel data begin and brings the data into one flat, zeroed buffer, through UnpackRuns or
 * by a plain copy. It then goes through that buffer in file order, has Convert translate each
 * pixel, with MapColour looking up the indexed ones, and stores it where the header's direction
 * flags say. Data that ends early does not fail the decoding: the missing pixels are converted
 * from zero bytes.
 */
#include "ZImageEndian.h"
#include "ZTgaFile.h"

#include <cstring>

namespace {

// 67,108,864 pixels, which at 4 bytes each make 268,435,456 bytes and fit an int32_t size.
constexpr int64_t kMaxPixels = 0x4000000;

// Run-length packets: a header byte (bit 7 run, low 7 bits + 1 pixels), then
// one pixel or that many. Packets cross rows; one that does not fit in the
// data ends the unpacking, leaving the rest zero.
void UnpackRuns(const uint8_t* p, const uint8_t* end, uint8_t* out, int64_t pixels, int32_t b) {
    int64_t filled = 0;
    while (filled < pixels && p < end) {
        uint8_t head = *p++;
        int64_t count = (head & 0x7F) + 1;
        // The header 0x82 repeats one pixel three times and 0x02 copies three. take cuts the last
        // packet off at the picture's end, so nothing is written past out.
        int64_t take = count < pixels - filled ? count : pixels - filled;
        if (head & 0x80) {
            if (end - p < b) return;
            for (int64_t i = 0; i < take; i++)
                memcpy(out + (filled + i) * b, p, size_t(b));
            p += b;
        } else {
            if (end - p < count * b) return;
            memcpy(out + filled * b, p, size_t(take * b));
            p += count * b;
        }
        filled += take;
    }
}

struct Palette {
    const uint8_t* entries; // null when the map cannot be used
    int32_t first, length, entryBytes;
    int64_t available; // bytes of the map inside the file
};

// The map holds entries for first .. first + length - 1; an index selects
// entry (index - first). Only 24- and 32-bit maps give colours.
void MapColour(const Palette& map, uint32_t index, uint8_t* o) {
    // Signed 64-bit arithmetic makes an index below first negative, so the range check catches it
    // and the pixel stays opaque black.
    int64_t entry = int64_t(index) - map.first;
    o[0] = o[1] = o[2] = 0;
    o[3] = 255;
    if (!map.entries || entry < 0 || entry >= map.length) return;
    // The entry must lie wholly inside the file: entry 2 of a 24-bit map needs 9 bytes.
    if ((entry + 1) * map.entryBytes > map.available) return;
    const uint8_t* e = map.entries + entry * map.entryBytes;
    o[0] = e[2];
    o[1] = e[1];
    o[2] = e[0];
    if (map.entryBytes == 4) o[3] = e[3];
}

void Convert(const ZTgaHeader& h, const Palette& map, const uint8_t* px, int32_t b, uint8_t* o) {
    bool mapped = h.imageType == 1 || h.imageType == 9;
    bool grey = h.imageType == 3 || h.imageType == 11;
    if (mapped) return MapColour(map, b == 2 ? ZImageLe16(px) : px[0], o);
    o[3] = 255;
    if (grey || b == 1) {
        o[0] = o[1] = o[2] = px[0];
        if (grey && b == 2) o[3] = px[1]; // 8 bits grey, 8 bits alpha
    } else if (b == 2) {
        uint32_t v = ZImageLe16(px);
        // Scales 5 bits to 8 with rounding: 31 becomes 255 and 16 becomes (4080 + 15) / 31 = 132.
        // The top bit is not used.
        o[0] = uint8_t(((v >> 10 & 31) * 255 + 15) / 31);
        o[1] = uint8_t(((v >> 5 & 31) * 255 + 15) / 31);
        o[2] = uint8_t(((v & 31) * 255 + 15) / 31);
    } else {
        o[0] = px[2];
        o[1] = px[1];
        o[2] = px[0];
        if (b == 4) o[3] = px[3];
    }
}

} // namespace

ZBytes ZTgaFile::DecodeRgba() const {
    const ZTgaHeader& h = m_header;
    // Depths round up to whole bytes, so 15 bits take 2.
    int32_t b = (h.pixelDepth + 7) / 8;
    int64_t pixels = int64_t(h.width) * h.height;
    int32_t mapBytesEach = (h.mapEntryBits + 7) / 8;
    int64_t mapAt = 18 + int64_t(h.idLength);
    // A colour map is stepped over even when the image type does not use it, since it still lies
    // before the pixels.
    int64_t dataAt = mapAt + (h.colourMapType == 1 ? int64_t(h.mapLength) * mapBytesEach : 0);
    if (!IsLoaded() || pixels == 0 || b < 1 || b > 4 || dataAt > m_raw.Size()) return {};
    if (pixels > kMaxPixels || b * pixels > 0x7fffffff) return {};
    ZBytes unpacked = ZBytes::Zeroed(int32_t(b * pixels));
    ZBytes out = ZBytes::WithSize(int32_t(4 * pixels), false);
    if (unpacked.Size() != b * pixels || out.Size() != 4 * pixels) return {};
    const uint8_t* data = m_raw.Data() + dataAt;
    const uint8_t* end = m_raw.Data() + m_raw.Size();
    if (h.runLength) {
        UnpackRuns(data, end, unpacked.WritableData(), pixels, b);
    } else {
        int64_t have = end - data < b * pixels ? end - data : b * pixels;
        memcpy(unpacked.WritableData(), data, size_t(have));
    }
    bool usableMap = h.colourMapType == 1 && (h.mapEntryBits == 24 || h.mapEntryBits == 32);
    Palette map{usableMap ? m_raw.Data() + mapAt : nullptr, h.mapFirstIndex, h.mapLength,
                mapBytesEach, m_raw.Size() - mapAt};
    const uint8_t* px = unpacked.Data();
    for (int64_t i = 0; i < pixels; i++, px += b) {
        int64_t row = i / h.width, column = i % h.width;
        // In a file stored bottom row first, with height 4, the first row goes to row 3 of the
        // output.
        if (!h.topDown) row = h.height - 1 - row;
        if (h.rightToLeft) column = h.width - 1 - column;
        Convert(h, map, px, b, out.WritableData() + (row * h.width + column) * 4);
    }
    return out;
}
