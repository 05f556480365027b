// Decoded rows to RGBA: the common 8-bit layouts in tight loops, the rest
// one pixel at a time through PixelAt.
#include "ZImageEndian.h"
#include "ZPngExpand.h"
#include "ZPngFile.h"
#include "ZSysMemory.h"

#include <cstring>

namespace {

constexpr int64_t kMaxRgbaPixels = int64_t(1) << 26;
constexpr int64_t kMaxBytes = int64_t(1) << 30;

// Sample x of a packed row: 8 bits the byte, 16 the big-endian pair, 1, 2
// and 4 bits from the most significant end; 0 past the row.
uint32_t ReadSample(const uint8_t* row, int64_t rowBytes, int64_t x, int32_t depth) {
    int64_t bit = x * depth;
    // Rounds the sample's last bit up to a byte count, so a sample that would end beyond the row
    // is never read.
    if ((bit + depth + 7) / 8 > rowBytes) return 0;
    if (depth == 8) return row[x];
    if (depth == 16) return ZImageBe16(row + 2 * x);
    // For depth 2 and x = 5, bit is 10: byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with
    // 3, giving its second pair from the top.
    return row[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1);
}

// Stretches a grey sample to 0..255: the largest 2-bit value gives 3 * 85 = 255 and the largest
// 4-bit value 15 * 17 = 255. 16-bit samples keep their high byte.
uint32_t ScaleGrey(uint32_t v, int32_t depth) {
    switch (depth) {
    case 1:
        return v ? 255 : 0;
    case 2:
        return v * 85;
    case 4:
        return v * 17;
    case 16:
        return v >> 8;
    default:
        return v;
    }
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

// Returns alpha in the top byte, then red, green and blue. It does not start a decode: without
// rows, or outside the picture, the result is 0, the same value as transparent black.
uint32_t ZPngFile::PixelAt(int32_t x, int32_t y) const {
    int32_t rowBytes = RowBytes();
    if (m_rows.Size() <= 0 || rowBytes == 0 || x < 0 || y < 0 || uint32_t(x) >= m_width ||
        uint32_t(y) >= m_height)
        return 0;
    if ((int64_t(y) + 1) * rowBytes > m_rows.Size()) return 0;
    const uint8_t* row = m_rows.Data() + int64_t(y) * rowBytes;
    int32_t d = m_bitDepth;
    auto sample = [&](int64_t i) { return ReadSample(row, rowBytes, i, d); };
    auto high = [&](uint32_t v) { return d == 16 ? v >> 8 : v; };
    switch (m_colourType) {
    case kZPngGrey: {
        uint32_t raw = sample(x), v = ScaleGrey(raw, d);
        // The key is compared before scaling. With key 0x1234, a 16-bit sample 0x12FF also shows
        // as grey 0x12 but stays opaque.
        return Argb(m_transparency && raw == m_keyGrey ? 0 : 255, v, v, v);
    }
    case kZPngRgb: {
        uint32_t r = sample(3 * int64_t(x)), g = sample(3 * int64_t(x) + 1),
                 b = sample(3 * int64_t(x) + 2);
        bool key = m_transparency && r == m_keyRed && g == m_keyGreen && b == m_keyBlue;
        return Argb(key ? 0 : 255, high(r), high(g), high(b));
    }
    case kZPngPalette: {
        uint32_t i = sample(x);
        // An index past the loaded palette gives transparent black; PaletteTable leaves zeros
        // there so the fast path agrees.
        if (int32_t(i) >= m_paletteCount) return 0;
        return Argb(m_transparency ? m_alpha[i] : 255, m_palette[i][0], m_palette[i][1],
                    m_palette[i][2]);
    }
    case kZPngGreyAlpha: {
        uint32_t v = high(sample(2 * int64_t(x)));
        return Argb(high(sample(2 * int64_t(x) + 1)), v, v, v);
    }
    case kZPngRgba: {
        int64_t at = 4 * int64_t(x);
        return Argb(high(sample(at + 3)), high(sample(at)), high(sample(at + 1)),
                    high(sample(at + 2)));
    }
    default:
        return 0;
    }
}

// Writes width * height * 4 bytes, turning each PixelAt word into R, G, B, A byte order.
void ZPngFile::ConvertByPixel(uint8_t* out) const {
    for (uint32_t y = 0; y < m_height; y++) {
        for (uint32_t x = 0; x < m_width; x++, out += 4) {
            uint32_t v = PixelAt(int32_t(x), int32_t(y));
            out[0] = uint8_t(v >> 16);
            out[1] = uint8_t(v >> 8);
            out[2] = uint8_t(v);
            out[3] = uint8_t(v >> 24);
        }
    }
}

// Palette alpha fits in the lookup table, so transparency is no obstacle there. A colour key needs
// a test on each pixel, which sends RGB and grey with tRNS to ConvertByPixel.
bool ZPngFile::HasFastExpansion() const {
    if (m_bitDepth != 8) return false;
    return m_colourType == kZPngPalette ||
           ((m_colourType == kZPngRgb || m_colourType == kZPngGrey) && !m_transparency);
}

void ZPngFile::PaletteTable(uint32_t table[256]) const {
    memset(table, 0, 256 * sizeof(uint32_t));
    for (int32_t i = 0; i < m_paletteCount; i++) {
        uint8_t e[4] = {m_palette[i][0], m_palette[i][1], m_palette[i][2],
                        m_transparency ? m_alpha[i] : uint8_t(255)};
        // Copied as bytes so that memory order is R, G, B, A whatever the byte order of the
        // machine.
        memcpy(&table[i], e, 4);
    }
}

// A fresh RGBA buffer for the whole picture, hinted to be filled end to end.
ZBytes ZPngFile::NewRgba() const {
    // The int32_t cast below relies on the 2^26 pixel limit checked in DecodeRgba, which keeps
    // this at or under 2^28 bytes.
    int64_t bytes = int64_t(m_width) * m_height * 4;
    ZBytes out = ZBytes::WithSize(int32_t(bytes), false);
    if (out.Size() != bytes) return ZBytes();
    ZSysAdviseLargePages(out.WritableData(), uint64_t(bytes));
    return out;
}

bool ZPngFile::ConvertRows(ZBytes* pixels) const {
    int64_t count = int64_t(m_width) * m_height;
    ZBytes out = NewRgba();
    if (out.Size() != count * 4) return false;
    uint8_t* o = out.WritableData();
    // The rows are expanded as one run of pixels, which works because 8-bit samples leave no
    // padding at row ends. Any other size falls back to PixelAt with its bounds checks.
    if (HasFastExpansion() && m_rows.Size() == count * ZPngChannelCount(m_colourType)) {
        uint32_t table[256];
        PaletteTable(table);
        ZPngExpandRows(m_colourType, m_rows.Data(), count, table, o);
    } else {
        ConvertByPixel(o);
    }
    *pixels = static_cast<ZBytes&&>(out);
    return true;
}

bool ZPngFile::DecodeRgba(ZBytes* pixels) {
    if (!pixels) return false;
    if (!IsLoaded()) return DecodeFail(kZImageNotLoaded, "ZPngFile not loaded");
    // Refused from the header alone, before anything is inflated.
    int64_t count = int64_t(m_width) * m_height;
    if (count <= 0 || count > kMaxRgbaPixels || count * 4 > kMaxBytes)
        return DecodeFail(kZImageLimit, "image exceeds 2^26 pixels");
    // Rows from an earlier decode are reused, so the inflate runs only when there are none.
    if (m_rows.Size() <= 0) {
        // Filled while inflating where the layout allows it.
        ZBytes early;
        if (!InflateImageData(&early)) return false;
        // An empty early buffer is not an error: interlaced pictures and layouts without fast
        // expansion leave it empty, and m_rows is then converted below.
        if (early.Size() > 0) {
            *pixels = static_cast<ZBytes&&>(early);
            return true;
        }
    }
    // 8-bit RGBA rows already have the output layout and need no conversion.
    if (m_colourType == kZPngRgba && m_bitDepth == 8 && m_rows.Size() == count * 4) {
        *pixels = m_rows;
        return true;
    }
    if (!ConvertRows(pixels)) return DecodeFail(kZImageNoMemory, "OOM allocating RGBA pixels");
    return true;
}

ZBytes ZPngFile::ToRgba() {
    ZBytes pixels;
    return DecodeRgba(&pixels) ? pixels : ZBytes();
}
