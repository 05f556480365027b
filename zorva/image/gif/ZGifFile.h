// ZGifFile: GIF87a and GIF89a files as the logical screen, the global
// colour table and the list of blocks (images, extensions, the trailer).
// Decodes any one image block (a frame) to RGBA with its colour table,
// transparency and interlacing; frames are not composed onto each other
// and disposal and delays are not applied.
#pragma once

#include "ZImageFile.h"
#include "ZImageList.h"

#include <cstdint>

enum ZGifIntroducer : uint8_t {
    kZGifImage = 0x2C,
    kZGifExtension = 0x21,
    kZGifTrailer = 0x3B,
};

struct ZGifBlock {
    uint8_t introducer = 0;
    uint8_t label = 0; // extensions only
    // Extension: its sub-block payloads joined. Image: the 9 descriptor
    // bytes, the local colour table, the minimum code size byte and the
    // joined LZW payloads. Trailer: empty.
    ZBytes data;
};

struct ZGifGraphicControl {
    uint8_t disposal = 0;
    bool transparent = false;
    uint16_t delay = 0;
    uint8_t transparentIndex = 0;
};

class ZGifFile : public ZImageFile {
public:
    ZGifFile() { Reset(); }
    ~ZGifFile() override = default;

    bool Parse(const uint8_t* data, int32_t length) override;
    // Sub-blocks cut at 255 bytes; the input's own boundaries are not kept.
    ZBytes Serialize() override;
    // The GIF87a or GIF89a signature and more than 12 bytes.
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "GIF"; }
    const char* MimeType() override { return "image/gif"; }
    ZVarMap* Describe() override;

    void Reset();
    uint16_t ScreenWidth() const { return m_screenWidth; }
    uint16_t ScreenHeight() const { return m_screenHeight; }
    uint8_t Version() const { return m_version; }
    int32_t BlockCount() const { return m_blocks.Count(); }
    const ZGifBlock& Block(int32_t i) const { return m_blocks[i]; }

    // The n-th image block; any out pointer may be null.
    bool FrameInfo(int32_t frame, int32_t* left, int32_t* top, int32_t* width,
                   int32_t* height) const;
    // width x height colour indices, empty on failure; the LZW data past
    // the last pixel is not read.
    ZBytes DecodeFrameIndices(int32_t frame) const;
    bool FindGraphicControl(int32_t frame, ZGifGraphicControl* out) const;
    // The frame's own pixels, width x height x 4 bytes R, G, B, A.
    ZBytes DecodeFrameRgba(int32_t frame) const;

private:
    bool Fail(int32_t code, const char* text);
    int32_t FailOffset(int32_t code, const char* text); // Fail, then -1
    bool AppendBlock(uint8_t introducer, uint8_t label, ZBytes&& data);
    int32_t ReadExtension(const uint8_t* data, int32_t length, int32_t at);
    int32_t ReadImage(const uint8_t* data, int32_t length, int32_t at);
    // Index of the n-th image block in the list, or -1.
    int32_t FrameBlock(int32_t frame) const;

    uint16_t m_screenWidth;
    uint16_t m_screenHeight;
    uint8_t m_screenFlags;
    uint8_t m_background;
    uint8_t m_aspect;
    uint8_t m_version;
    ZBytes m_globalTable;
    ZImageList<ZGifBlock> m_blocks;
};

// Joins the length-prefixed sub-blocks from `start`; returns the offset
// after the terminator, -2 when `end` comes first, -1 for a sub-block past
// `end` or bad arguments, -3 beyond 1 GiB or when memory fails.
int32_t ZGifReadSubBlocks(const uint8_t* data, int32_t start, int32_t end, ZBytes* out);
