/*
 * Turns stored bitmap rows into RGBA. DecodeRgba picks the stored row for each output row and asks
 * PixelAt for its pixels; PixelAt finds the bits and sends BITFIELDS values through MaskedPixel,
 * which uses the masks, shifts and bit counts kept in the object. Those must match the masks
 * before decoding.
 */
#include "ZBmpFile.h"
#include "ZImageEndian.h"
#include "ZImageLimits.h"

#include <cstdlib>
#include <cstring>

uint8_t ZBmpScaleToByte(uint32_t value, int32_t bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return uint8_t(value >> (bits - 8));
    // The top bits refill the low end, so full scale reaches 255: the 5-bit value 22 gives 176 | 5
    // = 181.
    if (bits >= 4) return uint8_t(value << (8 - bits) | value >> (2 * bits - 8));
    value &= (1u << bits) - 1;
    uint32_t out = 0;
    // Repeats the value until at least 8 bits are filled, then drops the surplus: 3-bit 5 becomes
    // 101101101, and one shift right gives 182.
    for (int32_t filled = 0; filled < 8; filled += bits)
        out = out << bits | value;
    return uint8_t(out >> ((8 + bits - 1) / bits * bits - 8));
}

uint32_t ZBmpFile::MaskedPixel(uint32_t value) const {
    uint32_t channel[kZBmpMaskCount];
    for (int32_t i = 0; i < kZBmpMaskCount; i++)
        channel[i] = ZBmpScaleToByte((value & m_masks[i]) >> m_shifts[i], m_bits[i]);
    // An empty mask scales to 0, which would make the pixel fully transparent.
    if (!m_masks[3]) channel[3] = 255;
    return channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
}

uint32_t ZBmpFile::PixelAt(int32_t x, int32_t storedRow) const {
    const ZBmpHeader& h = m_header;
    // Widened first, because the lowest int32 has no positive counterpart in 32 bits.
    int64_t rows = std::llabs(int64_t(h.height));
    if (!IsLoaded() || x < 0 || storedRow < 0 || x >= h.width || storedRow >= rows) return 0;
    if (h.compression != kZBmpRgb && h.compression != kZBmpBitfields) return 0;
    int64_t rowStart = int64_t(storedRow) * RowStride();
    int64_t firstBit = rowStart * 8 + int64_t(x) * h.bitsPerPixel;
    // Tests the last byte of the pixel, so one cut off by the end of the data reads as 0.
    int64_t lastByte = (firstBit + h.bitsPerPixel - 1) / 8;
    if (lastByte >= m_pixels.Size()) return 0;
    const uint8_t* p = m_pixels.Data() + firstBit / 8;
    bool fields = h.compression == kZBmpBitfields;
    switch (h.bitsPerPixel) {
    case 16: {
        uint32_t v = ZImageLe16(p);
        if (fields) return MaskedPixel(v);
        uint32_t r = (v >> 10 & 31) * 255 / 31, g = (v >> 5 & 31) * 255 / 31,
                 b = (v & 31) * 255 / 31;
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
    case 24:
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    case 32:
        if (fields) return MaskedPixel(ZImageLe32(p));
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    default: {
        // The leftmost pixel sits in the high bits: at 4 bits, x = 2 shifts by 4 and x = 3 by 0.
        int32_t shift = 8 - h.bitsPerPixel - int32_t(firstBit % 8);
        uint32_t index = *p >> shift & ((1u << h.bitsPerPixel) - 1);
        if (4 * int64_t(index) + 3 >= m_palette.Size()) return 0;
        const uint8_t* e = m_palette.Data() + 4 * index;
        return 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    }
}

ZBytes ZBmpFile::DecodeRgba() const {
    const ZBmpHeader& h = m_header;
    if (!IsLoaded() || (h.compression != kZBmpRgb && h.compression != kZBmpBitfields)) return {};
    int64_t rows = std::llabs(int64_t(h.height));
    // The limit of 2^28 pixels keeps the byte count within 2^30, so the int32 cast below holds.
    if (h.width <= 0 || rows == 0 || !ZImageSizeAllowed(h.width, rows)) return {};
    ZBytes out = ZBytes::WithSize(int32_t(int64_t(h.width) * rows * 4), false);
    if (out.Size() <= 0) return {};
    uint8_t* o = out.WritableData();
    int64_t stride = RowStride();
    for (int64_t i = 0; i < rows; i++) {
        // A positive height means rows stored bottom-up: with 3 rows, output row 0 reads stored
        // row 2.
        int32_t stored = int32_t(h.height > 0 ? rows - 1 - i : i);
        // A short file: rows it does not reach are transparent black.
        if (stored * stride >= m_pixels.Size()) {
            memset(o, 0, size_t(h.width) * 4);
            o += int64_t(h.width) * 4;
            continue;
        }
        for (int32_t x = 0; x < h.width; x++, o += 4) {
            uint32_t px = PixelAt(x, stored);
            o[0] = uint8_t(px >> 16);
            o[1] = uint8_t(px >> 8);
            o[2] = uint8_t(px);
            o[3] = uint8_t(px >> 24);
        }
    }
    return out;
}
