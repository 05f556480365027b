// ZWebpFile: WebP images. Parse checks the RIFF structure and the image
// header and keeps a copy of the file; DecodeRgba decodes a still picture,
// or frame 0 of an animation on its canvas. ICC, EXIF and XMP chunks are
// only reported through the "VP8X" flags.
#pragma once

#include "ZImageFile.h"
#include "ZWebpChunks.h"

#include <cstdint>

class ZWebpFile : public ZImageFile {
public:
    ZWebpFile() = default;
    ~ZWebpFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    // A copy of the kept file; empty when not loaded.
    ZBytes Serialize() override;
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "WebP"; }
    const char* MimeType() override { return "image/webp"; }
    // Keys 1 width, 2 height, 3 kind, 4-8 the alpha, animation, icc, exif
    // and xmp flags, 9 the file bytes; all present even when not loaded.
    ZVarMap* Describe() override;

    // RGBA rows from the top. Leaves the error fields alone.
    bool DecodeRgba(ZBytes* pixels, int32_t* width, int32_t* height) const;
    // Back to the state after construction.
    void Reset();

    const ZWebpHeaderInfo& Header() const { return m_header; }
    const ZBytes& Raw() const { return m_raw; }

private:
    bool Fail(int32_t code, const char* text);
    bool DecodeStill(ZBytes* pixels, int32_t* width, int32_t* height, bool* found) const;

    ZWebpHeaderInfo m_header;
    ZBytes m_raw;
};
