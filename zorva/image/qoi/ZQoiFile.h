// ZQoiFile: QOI images. Parse decodes the whole picture and keeps its RGBA
// pixels; Serialize encodes them again (always with 4 channels).
#pragma once

#include "ZImageFile.h"

#include <cstdint>

struct ZQoiHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t channels = 0;    // 3 or 4
    uint8_t colourSpace = 0; // 0 sRGB with linear alpha, 1 all linear
};

class ZQoiFile : public ZImageFile {
public:
    ZQoiFile() = default;
    ~ZQoiFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    ZBytes Serialize() override;
    // Magic, at least 22 bytes and the end marker as the last 8.
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "QOI"; }
    const char* MimeType() override { return "image/qoi"; }
    ZVarMap* Describe() override;

    const ZQoiHeader& Header() const { return m_header; }
    uint32_t Width() const { return m_header.width; }
    uint32_t Height() const { return m_header.height; }
    const ZBytes& Pixels() const { return m_pixels; }
    // 0xAARRGGBB; 0 outside the picture or without pixels.
    uint32_t PixelAt(int32_t x, int32_t y) const;

private:
    bool Fail(int32_t code, const char* text);

    ZQoiHeader m_header;
    ZBytes m_pixels; // width x height x 4 bytes R, G, B, A, rows from the top
};

// More than 13 bytes starting with "qoif".
bool ZIsQoiMagic(const uint8_t* data, int32_t length);
// RGBA pixels (4 bytes each whatever the channel count), empty when refused.
// Pictures above 2^28 pixels are refused before any work.
ZBytes ZQoiDecode(const uint8_t* data, int32_t length, ZQoiHeader* header);
// Pixels of `channels` bytes each; empty when refused.
ZBytes ZQoiEncode(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t channels,
                  int32_t colourSpace);
