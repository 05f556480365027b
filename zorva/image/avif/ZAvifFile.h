// ZAvifFile: AVIF still images (HEIF with AV1-coded items). Parse reads the
// box tree for a header summary and keeps a copy of the file; DecodeRgba
// decodes the primary item (or its grid of tiles) with its alpha image and
// applies the clean aperture, rotation and mirror properties.
#pragma once

#include "ZImageFile.h"

#include <cstdint>

struct ZAvifHeader {
    uint32_t width = 0; // after clean aperture and rotation
    uint32_t height = 0;
    uint8_t bitDepth = 0; // 8, 10 or 12
    uint8_t monochrome = 0;
    uint8_t hasAlpha = 0;
    uint8_t isSequence = 0; // the type box names "avis"
};

class ZAvifFile : public ZImageFile {
public:
    ZAvifFile() = default;
    ~ZAvifFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    // The kept file (shared), empty when not loaded.
    ZBytes Serialize() override;
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "AVIF"; }
    const char* MimeType() override { return "image/avif"; }
    // 1 width, 2 height, 3 bit depth, 4 monochrome, 5 has alpha, 6 is
    // sequence, 7 the kept file.
    ZVarMap* Describe() override;

    // 8-bit R, G, B, A rows from the top; both sizes 0 on failure.
    bool DecodeRgba(ZBytes* pixels, int32_t* width, int32_t* height) const;

    const ZAvifHeader& Header() const { return m_header; }
    uint32_t Width() const { return m_header.width; }
    uint32_t Height() const { return m_header.height; }

private:
    bool Fail(int32_t code, const char* text);

    ZAvifHeader m_header;
    ZBytes m_file;
};

// Pixel limit of headers, grids and conversions; a value of zero or less
// stands for 2^28. Nothing in the system changes it.
extern int64_t ZAvifMaxPixels;

// Header summary of a strict AVIF file (brands "avif"/"avis").
bool ZAvifReadHeader(const uint8_t* data, int64_t length, ZAvifHeader* header);
// The primary image as 8-bit RGBA; outputs zero on failure.
bool ZAvifDecode(const uint8_t* data, int64_t length, ZBytes* pixels, int32_t* width,
                 int32_t* height);
bool ZAvifDecodeBytes(const ZBytes& file, ZBytes* pixels, int32_t* width, int32_t* height);
