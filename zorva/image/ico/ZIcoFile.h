// ZIcoFile: Windows icon (ICO) and cursor (CUR) files. Checks the header
// and directory, keeps the file, hands out the bytes of one image and
// decodes one image to RGBA: PNG images through ZPngFile, bitmaps (a DIB,
// or a whole BMP file) through ZBmpFile with the AND mask applied.
#pragma once

#include "ZImageFile.h"

#include <cstdint>

enum ZIcoPayload : uint8_t { kZIcoUnknown = 0, kZIcoDib = 1, kZIcoPng = 2 };

struct ZIcoEntry {
    int32_t width;  // 0 in the file means 256
    int32_t height; // likewise
    int32_t colourCount;
    uint16_t planes;   // cursors: hotspot x
    uint16_t bitCount; // cursors: hotspot y
    uint32_t byteSize;
    uint32_t offset;
    uint8_t payload; // ZIcoPayload
};

class ZIcoFile : public ZImageFile {
public:
    ZIcoFile() = default;
    ~ZIcoFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    // A copy of the file as loaded.
    ZBytes Serialize() override;
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return m_type == 2 ? "CUR" : "ICO"; }
    const char* MimeType() override {
        return m_type == 2 ? "image/x-win-bitmap" : "image/vnd.microsoft.icon";
    }
    ZVarMap* Describe() override;

    uint16_t Type() const { return m_type; } // 1 icon, 2 cursor
    uint16_t Count() const { return m_count; }
    bool GetEntry(int32_t index, ZIcoEntry* out) const;
    // The entry's bytes from the kept file; empty when out of range or empty.
    ZBytes EntryBytes(int32_t index) const;
    // The entry's picture, width x height x 4 bytes R, G, B, A, with its own
    // size (directory sizes may disagree); empty when it cannot be decoded.
    ZBytes DecodeEntryRgba(int32_t index, int32_t* width, int32_t* height) const;

private:
    bool Fail(int32_t code, const char* text);

    uint16_t m_type = 0;
    uint16_t m_count = 0;
    ZBytes m_directory; // m_count x ZIcoEntry
    ZBytes m_file;
};

// At least 6 bytes, reserved word 0, type 1 or 2, a non-zero image count.
bool ZIcoSniff(const uint8_t* data, int32_t length);
bool ZIcoReadHeader(const uint8_t* data, int32_t length, uint16_t* type, uint16_t* count);
// min(count, capacity) entries from byte 6, or 0 when the data is too short.
int32_t ZIcoReadEntries(const uint8_t* data, int32_t length, int32_t count, ZIcoEntry* out,
                        int32_t capacity);
