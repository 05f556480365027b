// ZPngFile: PNG files as the list of all their chunks in file order, with
// the header and palette rules checked. Writes the chunk list back byte for
// byte and decodes every colour type and bit depth, interlaced or not, to
// 8-bit RGBA (16-bit samples keep their high byte).
#pragma once

#include "ZImageFile.h"
#include "ZImageList.h"

#include <cstdint>

enum ZPngColourType : uint8_t {
    kZPngGrey = 0,
    kZPngRgb = 2,
    kZPngPalette = 3,
    kZPngGreyAlpha = 4,
    kZPngRgba = 6,
};

struct ZPngChunk {
    char type[5] = {}; // the four type bytes as stored, NUL-terminated
    ZBytes data;       // its own copy; empty for a zero-length chunk
    uint32_t crc = 0;  // as stored
};

class ZPngFile : public ZImageFile {
public:
    ZPngFile() { ResetState(); }
    ~ZPngFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    // The signature and every chunk with its stored CRC, up to IEND.
    ZBytes Serialize() override;
    // The signature and more than 44 bytes.
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "PNG"; }
    const char* MimeType() override { return "image/png"; }
    ZVarMap* Describe() override;

    void ResetState();
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint8_t BitDepth() const { return m_bitDepth; }
    uint8_t ColourType() const { return m_colourType; }
    uint8_t Interlace() const { return m_interlace; }
    int32_t ChunkCount() const { return m_chunks.Count(); }
    const ZPngChunk& Chunk(int32_t i) const { return m_chunks[i]; }
    // The first chunk of that type, or null.
    const ZPngChunk* FindChunk(const char* type) const;

    // width x height x 4 bytes R, G, B, A (at most 2^26 pixels). The
    // decoded rows are kept for later calls; an 8-bit RGBA picture is handed
    // out sharing them. A failure leaves the object loaded with the error set.
    bool DecodeRgba(ZBytes* pixels);
    // The same pixels, or empty.
    ZBytes ToRgba();
    // 0xAARRGGBB from the decoded rows; 0 without rows or outside.
    uint32_t PixelAt(int32_t x, int32_t y) const;
    // Bytes of one packed row, or 0 when that is not within 1 .. 1 GiB.
    int32_t RowBytes() const;
    // Inflated bytes the picture needs (filter bytes included), or 0 when
    // the header does not allow a picture of up to 1 GiB.
    int64_t ExpectedImageDataBytes() const;

private:
    bool Fail(int32_t code, const char* text);
    bool DecodeFail(int32_t code, const char* text);
    bool ReadChunks(const uint8_t* data, int32_t length);
    bool ValidateHeader();
    bool CheckPalette();
    void LoadPalette();
    // Inflates and unfilters into m_rows. Where the layout has a fast
    // expansion, *rgba receives the RGBA pixels made from the rows as they
    // arrive; otherwise it stays empty.
    bool InflateImageData(ZBytes* rgba);
    bool UnfilterImage(ZBytes&& inflated);
    bool UnfilterAdam7(const ZBytes& inflated, int32_t bitsPerPixel);
    bool ConvertRows(ZBytes* pixels) const;
    void ConvertByPixel(uint8_t* out) const;
    // 8-bit palette, and 8-bit grey or RGB without a key colour.
    bool HasFastExpansion() const;
    void PaletteTable(uint32_t table[256]) const;
    ZBytes NewRgba() const;

    uint32_t m_width;
    uint32_t m_height;
    uint8_t m_bitDepth;
    uint8_t m_colourType;
    uint8_t m_compression;
    uint8_t m_filter;
    uint8_t m_interlace;
    ZImageList<ZPngChunk> m_chunks;
    ZBytes m_rows; // unfiltered rows of RowBytes() each, top first; empty until decoded
    uint8_t m_palette[256][3];
    int32_t m_paletteCount;
    uint8_t m_alpha[256];
    bool m_transparency;
    uint16_t m_keyGrey, m_keyRed, m_keyGreen, m_keyBlue;
};

bool ZIsPngSignature(const uint8_t* data, int32_t length);
// Samples per pixel of a colour type, 0 for an unknown one.
int32_t ZPngChannelCount(uint8_t colourType);
// Reverses the row filters of `rows` rows of rowBytes bytes, each stored
// after its filter-type byte; length must be exactly rows x (rowBytes + 1).
// distance: bytes per whole pixel, 1 below 8 bits. False on a bad filter
// type or length. out may be `filtered` itself: the rows then close up in
// place.
bool ZPngUnfilterRows(const uint8_t* filtered, int64_t length, int32_t rowBytes, int32_t rows,
                      int32_t distance, uint8_t* out);
// Left a, up b, upper-left c.
uint8_t ZPngPaeth(uint8_t a, uint8_t b, uint8_t c);
