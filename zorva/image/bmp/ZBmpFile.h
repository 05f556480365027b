// ZBmpFile: Windows bitmap files (file header, then an info header of 40
// to 4096 bytes). Keeps every header field as read, the palette and the
// stored pixel rows; decodes uncompressed and BITFIELDS bitmaps of 1, 4, 8,
// 16, 24 and 32 bits to RGBA. RLE, JPEG and PNG bitmaps parse and write
// back but do not decode. The icon reader feeds it the bitmaps inside icons.
#pragma once

#include "ZImageFile.h"

#include <cstdint>

enum ZBmpCompression : uint32_t {
    kZBmpRgb = 0,
    kZBmpRle8 = 1,
    kZBmpRle4 = 2,
    kZBmpBitfields = 3,
    kZBmpJpeg = 4,
    kZBmpPng = 5,
};

// Fields as stored (little-endian in the file, offsets in comments).
struct ZBmpHeader {
    uint16_t fileType = 0x4D42;   // 0 "BM"
    uint32_t fileSize = 0;        // 2
    uint16_t reserved1 = 0;       // 6
    uint16_t reserved2 = 0;       // 8
    uint32_t dataOffset = 0;      // 10
    uint32_t infoSize = 40;       // 14
    int32_t width = 0;            // 18
    int32_t height = 0;           // 22, negative: rows stored top-down
    uint16_t planes = 1;          // 26
    uint16_t bitsPerPixel = 0;    // 28
    uint32_t compression = 0;     // 30
    uint32_t imageSize = 0;       // 34
    int32_t xResolution = 0;      // 38
    int32_t yResolution = 0;      // 42
    uint32_t colorsUsed = 0;      // 46
    uint32_t colorsImportant = 0; // 50
};

// Red, green, blue, alpha.
enum { kZBmpMaskCount = 4 };

class ZBmpFile : public ZImageFile {
public:
    ZBmpFile() { Reset(); }
    ~ZBmpFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    // 54-byte header, or 66 with three masks, or 122 (108-byte info header)
    // with an alpha mask; then the palette and the pixel bytes as kept.
    ZBytes Serialize() override;
    // "BM", at least 54 bytes, info header size 40..4096.
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "BMP"; }
    const char* MimeType() override { return "image/bmp"; }
    ZVarMap* Describe() override;

    void Reset();
    const ZBmpHeader& Header() const { return m_header; }
    int32_t Width() const { return m_header.width; }
    int32_t Height() const { return m_header.height; }
    uint32_t Mask(int32_t channel) const { return m_masks[channel]; }
    const ZBytes& Palette() const { return m_palette; }
    const ZBytes& Pixels() const { return m_pixels; }

    // width x |height| x 4 bytes R, G, B, A, top row first; empty unless
    // loaded, compression 0 or 3, and within 2^28 pixels.
    ZBytes DecodeRgba() const;
    // Pixel x of stored row y as 0xAARRGGBB; 0 outside, for compressed
    // bitmaps, or where the stored bytes do not reach the pixel.
    uint32_t PixelAt(int32_t x, int32_t storedRow) const;
    // ((width x bits + 31) / 32) x 4, or 0 when that is not a positive int32.
    int32_t RowStride() const;
    // Shift and bit count of each mask (0 and 0 for an empty mask).
    void AnalyseMasks();

private:
    bool Fail(int32_t code, const char* text);
    bool ReadMasks(const uint8_t* data, int32_t length, int32_t* maskBytes);
    int32_t PaletteEntries() const;
    uint32_t MaskedPixel(uint32_t value) const;

    ZBmpHeader m_header;
    uint32_t m_masks[kZBmpMaskCount];
    int32_t m_shifts[kZBmpMaskCount];
    int32_t m_bits[kZBmpMaskCount];
    ZBytes m_palette; // 4-byte entries: blue, green, red, reserved
    ZBytes m_pixels;  // the stored rows, as in the file
};

// A value of `bits` bits scaled to 8: low bits repeated from the top down.
uint8_t ZBmpScaleToByte(uint32_t value, int32_t bits);
bool ZIsBmpSignature(const uint8_t* data, int32_t length);
