/*
 * Turns the parsed chunk list back into PNG bytes, and separately lists the header fields and
 * chunks in a map with numeric keys. Both work from what Parse stored and leave the decoded rows
 * alone, so neither needs the pixels inflated.
 */
#include "ZImageEndian.h"
#include "ZPngFile.h"
#include "ZVarMap.h"

#include <cstring>

ZBytes ZPngFile::Serialize() {
    if (!IsLoaded() || m_chunks.Count() == 0) return {};
    // Starts with the 8-byte signature; each chunk then adds its data plus 12 bytes for length,
    // type and CRC, so a 13-byte IHDR takes 25.
    int64_t total = 8;
    for (int32_t i = 0; i < m_chunks.Count(); i++)
        total += 12 + int64_t(m_chunks[i].data.Size());
    if (total > int64_t(1) << 30) return {};
    ZBytes out = ZBytes::WithSize(int32_t(total), false);
    if (out.Size() != total) return {};
    uint8_t* o = out.WritableData();
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    memcpy(o, kSignature, 8);
    o += 8;
    // Stored CRCs, not recomputed: a parsed file comes back byte for byte.
    for (int32_t i = 0; i < m_chunks.Count(); i++) {
        const ZPngChunk& c = m_chunks[i];
        int32_t size = c.data.Size();
        ZImagePutBe32(o, uint32_t(size));
        memcpy(o + 4, c.type, 4);
        if (size > 0) memcpy(o + 8, c.data.Data(), size_t(size));
        ZImagePutBe32(o + 8 + size, c.crc);
        o += 12 + size;
    }
    return out;
}

ZVarMap* ZPngFile::Describe() {
    ZVarMap* map = ZVarMap::Create(2 * m_chunks.Count() + 16);
    if (!map) return nullptr;
    map->SetUInt32(1, m_width);
    map->SetUInt32(2, m_height);
    map->SetUInt8(3, m_bitDepth);
    map->SetUInt8(4, m_colourType);
    map->SetUInt8(5, m_compression);
    map->SetUInt8(6, m_filter);
    map->SetUInt8(7, m_interlace);
    map->SetUInt32(8, uint32_t(m_chunks.Count()));
    // In a parsed file the first chunk is IHDR, so this key holds its raw bytes.
    if (m_chunks.Count() > 0) map->SetBytes(9, ZBytes(m_chunks[0].data));
    for (int32_t i = 0; i < m_chunks.Count(); i++) {
        map->SetBytes(100 + i, ZBytes(m_chunks[i].data));
        map->SetCString(200 + i, m_chunks[i].type);
    }
    return map;
}
