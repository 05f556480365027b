/*
 * Turns one image block of a loaded GIF into palette indices or RGBA pixels. A frame number is
 * first mapped to a block index; that block holds the 9-byte descriptor, the optional local table,
 * the code size byte and the joined LZW data, in that order. DecodeFrameRgba picks a colour table,
 * calls DecodeFrameIndices for the pixels, then looks for a graphic control to learn the
 * transparent index. Nothing here changes the object, and failures come back as empty bytes or
 * false without setting an error.
 */
#include "ZGifFile.h"
#include "ZImageEndian.h"
#include "ZLzw.h"

#include <cstring>

namespace {

constexpr int64_t kMaxFramePixels = 0x4000000;
// Room for the string that ends the frame: decoding stops at the frame's
// last pixel, and no string is longer than the table.
constexpr int64_t kLzwSlack = 4096;

// Reads byte 8, so callers must first make sure that the block has at least 9 bytes. Flags 0x81
// give 3 * (2 << 1) = 12 bytes, which is 4 colours.
int32_t LocalTableBytes(const ZBytes& data) {
    uint8_t flags = data.Data()[8];
    return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0;
}

struct Frame {
    int32_t width, height;
    bool interlaced;
};

Frame ReadFrame(const ZBytes& data) {
    const uint8_t* d = data.Data();
    return Frame{ZImageLe16(d + 4), ZImageLe16(d + 6), (d[8] & 0x40) != 0};
}

// Interlaced rows come in four passes: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
int32_t InterlacedRow(int32_t i, int32_t height) {
    static const int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int32_t pass = 0; pass < 4; pass++) {
        // Rounds up so that a partial step still counts as a row. With height 10 the passes hold
        // 2, 1, 2 and 5 rows; i = 3 leaves 0 after the first two passes and so lands on row 2.
        int32_t rows =
            height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (i < rows) return kStart[pass] + i * kStep[pass];
        i -= rows;
    }
    return -1;
}

} // namespace

int32_t ZGifFile::FrameBlock(int32_t frame) const {
    if (frame < 0) return -1;
    for (int32_t i = 0; i < m_blocks.Count(); i++) {
        if (m_blocks[i].introducer != kZGifImage) continue;
        // Counts down over image blocks only, so extensions between frames do not shift the
        // numbering.
        if (frame-- == 0) return i;
    }
    return -1;
}

bool ZGifFile::FrameInfo(int32_t frame, int32_t* left, int32_t* top, int32_t* width,
                         int32_t* height) const {
    int32_t b = FrameBlock(frame);
    if (b < 0 || m_blocks[b].data.Size() < 9) return false;
    const uint8_t* d = m_blocks[b].data.Data();
    if (left) *left = ZImageLe16(d);
    if (top) *top = ZImageLe16(d + 2);
    if (width) *width = ZImageLe16(d + 4);
    if (height) *height = ZImageLe16(d + 6);
    return true;
}

ZBytes ZGifFile::DecodeFrameIndices(int32_t frame) const {
    int32_t b = FrameBlock(frame);
    if (b < 0 || m_blocks[b].data.Size() < 10) return {};
    const ZBytes& data = m_blocks[b].data;
    int32_t head = 9 + LocalTableBytes(data);
    // The local table length comes from the flags, so the size is checked again before the code
    // size byte behind the table is read.
    if (data.Size() < head + 1) return {};
    int32_t minCodeSize = data.Data()[head];
    int32_t lzwAt = head + 1;
    if (minCodeSize < 2 || minCodeSize > 8 || data.Size() <= lzwAt) return {};
    Frame f = ReadFrame(data);
    // Both sides can reach 65535, and their product does not fit in 32 bits.
    int64_t pixels = int64_t(f.width) * f.height;
    if (pixels == 0 || pixels > kMaxFramePixels) return {};
    ZBytes indices = ZLzwDecodeGif(data.Data() + lzwAt, data.Size() - lzwAt, minCodeSize,
                                   pixels + kLzwSlack, pixels);
    // A frame whose data ends early is refused as a whole; extra output within the slack is cut
    // off below.
    if (indices.Size() < pixels) return {};
    indices.Truncate(uint32_t(pixels));
    return indices;
}

bool ZGifFile::FindGraphicControl(int32_t frame, ZGifGraphicControl* out) const {
    int32_t b = FrameBlock(frame);
    if (b < 0 || !out) return false;
    // Walks back from the image and stops at the previous image, so a control that belongs to an
    // earlier frame is not picked up. The nearest control wins, and one that is too short ends the
    // search.
    for (int32_t i = b - 1; i >= 0 && m_blocks[i].introducer != kZGifImage; i--) {
        const ZGifBlock& block = m_blocks[i];
        if (block.introducer != kZGifExtension || block.label != 0xF9) continue;
        if (block.data.Size() < 4) return false;
        const uint8_t* d = block.data.Data();
        out->disposal = uint8_t(d[0] >> 2 & 7);
        out->transparent = (d[0] & 1) != 0;
        out->delay = ZImageLe16(d + 1);
        out->transparentIndex = d[3];
        return true;
    }
    return false;
}

ZBytes ZGifFile::DecodeFrameRgba(int32_t frame) const {
    int32_t b = FrameBlock(frame);
    if (!IsLoaded() || b < 0 || m_blocks[b].data.Size() < 9) return {};
    const ZBytes& data = m_blocks[b].data;
    Frame f = ReadFrame(data);
    int64_t pixels = int64_t(f.width) * f.height;
    if (pixels == 0 || pixels > kMaxFramePixels) return {};
    const uint8_t* table = nullptr;
    int32_t entries = 0;
    int32_t local = LocalTableBytes(data);
    // A local table takes precedence over the global one; without either the frame has no colours
    // and is refused.
    if (local > 0 && data.Size() >= 9 + local) {
        table = data.Data() + 9;
        entries = local / 3;
    } else if ((m_screenFlags & 0x80) && m_globalTable.Size() > 0) {
        table = m_globalTable.Data();
        entries = 2 << (m_screenFlags & 7);
    }
    if (!table) return {};
    ZBytes indices = DecodeFrameIndices(frame);
    if (indices.Size() != pixels) return {};
    ZGifGraphicControl control;
    // -1 equals no index from 0 to 255, so every palette entry stays opaque when there is no
    // transparent colour.
    int32_t transparent =
        FindGraphicControl(frame, &control) && control.transparent ? control.transparentIndex : -1;
    // One lookup table of RGBA words for every index value.
    uint32_t palette[256];
    for (int32_t i = 0; i < 256; i++) {
        uint8_t c[4] = {0, 0, 0, uint8_t(i == transparent ? 0 : 255)};
        // Indices past the end of the table become black instead of reading beyond it.
        if (i < entries) memcpy(c, table + 3 * i, 3);
        // Copying bytes rather than shifting keeps the R, G, B, A order in memory on any byte
        // order.
        memcpy(&palette[i], c, 4);
    }
    ZBytes out = ZBytes::WithSize(int32_t(pixels * 4), false);
    if (out.Size() != pixels * 4) return {};
    const uint8_t* in = indices.Data();
    for (int32_t i = 0; i < f.height; i++, in += f.width) {
        // Rows are stored in pass order, so `in` moves on steadily while the output row jumps.
        int32_t row = f.interlaced ? InterlacedRow(i, f.height) : i;
        uint8_t* o = out.WritableData() + int64_t(row) * f.width * 4;
        for (int32_t x = 0; x < f.width; x++)
            memcpy(o + 4 * x, &palette[in[x]], 4);
    }
    return out;
}
