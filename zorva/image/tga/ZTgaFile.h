// ZTgaFile: Truevision TGA files, uncompressed or run-length encoded,
// colour-mapped, true-colour or grey. Keeps the file as loaded, writes it
// back unchanged and decodes it to RGBA on request.
#pragma once

#include "ZImageFile.h"

#include <cstdint>

// The 18-byte header (little-endian fields, file offsets in comments).
struct ZTgaHeader {
    uint8_t idLength = 0;       // 0
    uint8_t colourMapType = 0;  // 1
    uint8_t imageType = 0;      // 2
    uint16_t mapFirstIndex = 0; // 3
    uint16_t mapLength = 0;     // 5
    uint8_t mapEntryBits = 0;   // 7
    uint16_t xOrigin = 0;       // 8
    uint16_t yOrigin = 0;       // 10
    uint16_t width = 0;         // 12
    uint16_t height = 0;        // 14
    uint8_t pixelDepth = 0;     // 16
    uint8_t descriptor = 0;     // 17
    uint8_t rightToLeft = 0;    // descriptor bit 4
    uint8_t topDown = 0;        // descriptor bit 5
    uint8_t runLength = 0;      // image types 9, 10, 11
};

class ZTgaFile : public ZImageFile {
public:
    ZTgaFile() = default;
    ~ZTgaFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    // The file as loaded.
    ZBytes Serialize() override;
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "TGA"; }
    const char* MimeType() override { return "image/x-tga"; }
    ZVarMap* Describe() override;

    const ZTgaHeader& Header() const { return m_header; }
    bool HasFooter() const { return m_footer != 0; }
    // width x height x 4 bytes R, G, B, A, top row first; empty on failure.
    ZBytes DecodeRgba() const;

private:
    bool Fail(int32_t code, const char* text);

    ZTgaHeader m_header;
    uint8_t m_footer = 0;
    ZBytes m_raw;
};

// The header's values are usable (types, depths, sizes, colour map).
bool ZTgaParseHeader(const uint8_t* data, int32_t length, ZTgaHeader* out);
bool ZTgaSniffHeader(const uint8_t* data, int32_t length);
// Ends with the TGA 2.0 signature "TRUEVISION-XFILE." and a NUL.
bool ZTgaHasFooter(const uint8_t* data, int32_t length);
