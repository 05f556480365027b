/*
 * Writes a loaded GIF back to bytes and exports its fields as a map. Serialize works in two
 * passes: BlockBytes adds up the exact size, then PutBlock fills one buffer of that size without
 * checking bounds. The two must therefore agree on every kind of block, and a change to one needs
 * the same change in the other.
 */
#include "ZGifFile.h"
#include "ZImageEndian.h"
#include "ZVarMap.h"

#include <cstring>

namespace {

constexpr int64_t kMaxOutput = 0x40000000;

int32_t TableBytes(uint8_t flags) {
    return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0;
}

// Payload bytes as 255-byte sub-blocks and a terminator.
int64_t SubBlockBytes(int64_t payload) {
    // Adds one length byte for each started group of 255, then the terminator: 256 bytes need 256
    // + 2 + 1 = 259, and an empty payload needs 1.
    return payload + (payload + 254) / 255 + 1;
}

uint8_t* PutSubBlocks(uint8_t* o, const uint8_t* payload, int32_t length) {
    while (length > 0) {
        int32_t n = length < 255 ? length : 255;
        *o++ = uint8_t(n);
        memcpy(o, payload, size_t(n));
        o += n;
        payload += n;
        length -= n;
    }
    *o++ = 0;
    return o;
}

// Image blocks too short for their descriptor, table and code size are left out.
int32_t ImageHead(const ZGifBlock& b) {
    if (b.data.Size() < 10) return -1;
    int32_t head = 10 + TableBytes(b.data.Data()[8]);
    // The 10 covers the 9-byte descriptor and the code size byte, which stay outside the
    // sub-blocks.
    return b.data.Size() < head ? -1 : head;
}

int64_t BlockBytes(const ZGifBlock& b) {
    if (b.introducer == kZGifTrailer) return 1;
    if (b.introducer == kZGifExtension) return 2 + SubBlockBytes(b.data.Size());
    int32_t head = ImageHead(b);
    // A block without a valid head counts as 0 bytes, matching PutBlock, which then writes nothing
    // at all, not even the introducer.
    return head < 0 ? 0 : 1 + head + SubBlockBytes(b.data.Size() - head);
}

uint8_t* PutBlock(uint8_t* o, const ZGifBlock& b) {
    if (b.introducer == kZGifTrailer) {
        *o++ = kZGifTrailer;
    } else if (b.introducer == kZGifExtension) {
        *o++ = kZGifExtension;
        *o++ = b.label;
        o = PutSubBlocks(o, b.data.Data(), b.data.Size());
    } else if (int32_t head = ImageHead(b); head >= 0) {
        *o++ = kZGifImage;
        memcpy(o, b.data.Data(), size_t(head));
        o = PutSubBlocks(o + head, b.data.Data() + head, b.data.Size() - head);
    }
    return o;
}

} // namespace

ZBytes ZGifFile::Serialize() {
    if (!IsLoaded() || m_screenWidth == 0 || m_screenHeight == 0) return {};
    int64_t total = 13 + m_globalTable.Size();
    for (int32_t i = 0; i < m_blocks.Count(); i++)
        total += BlockBytes(m_blocks[i]);
    // Keeps the total within the range of the int32_t cast below.
    if (total > kMaxOutput) return {};
    ZBytes out = ZBytes::WithSize(int32_t(total), false);
    if (out.Size() != total) return {};
    uint8_t* o = out.WritableData();
    memcpy(o, m_version == 87 ? "GIF87a" : "GIF89a", 6);
    ZImagePutLe16(o + 6, m_screenWidth);
    ZImagePutLe16(o + 8, m_screenHeight);
    o[10] = m_screenFlags;
    o[11] = m_background;
    o[12] = m_aspect;
    o += 13;
    if (m_globalTable.Size() > 0) memcpy(o, m_globalTable.Data(), size_t(m_globalTable.Size()));
    o += m_globalTable.Size();
    for (int32_t i = 0; i < m_blocks.Count(); i++)
        o = PutBlock(o, m_blocks[i]);
    return out;
}

ZVarMap* ZGifFile::Describe() {
    // Eight fixed keys and two for each block, so the capacity leaves a little room.
    ZVarMap* map = ZVarMap::Create(2 * m_blocks.Count() + 16);
    if (!map) return nullptr;
    map->SetUInt16(1, m_screenWidth);
    map->SetUInt16(2, m_screenHeight);
    map->SetUInt8(3, m_screenFlags);
    map->SetUInt8(4, m_background);
    map->SetUInt8(5, m_aspect);
    map->SetUInt8(6, m_version);
    map->SetBytes(7, ZBytes(m_globalTable));
    map->SetUInt32(8, uint32_t(m_blocks.Count()));
    for (int32_t i = 0; i < m_blocks.Count(); i++) {
        // Data keys start at 100 and introducer keys at 100000. With at most 65536 parsed blocks
        // the data keys end at 65635, so the ranges do not meet.
        map->SetBytes(100 + i, ZBytes(m_blocks[i].data));
        map->SetUInt8(100000 + i, m_blocks[i].introducer);
    }
    return map;
}
