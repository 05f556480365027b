/*
 * Writes the held bitmap back out as a BMP and lists its fields in a numbered map. Serialize
 * builds a fresh layout: file size, data offset and info header size are computed from what is
 * held, while fields such as width and compression come from m_header. Palette and pixel bytes go
 * out as they are stored.
 */
#include "ZBmpFile.h"
#include "ZImageEndian.h"
#include "ZVarMap.h"

#include <cstring>

namespace {

constexpr int32_t kCoreHeaderBytes = 54;
constexpr int32_t kV4HeaderBytes = 122;
constexpr uint32_t kColourSpaceSrgb = 0x73524742; // "BGRs" in the file

} // namespace

ZBytes ZBmpFile::Serialize() {
    const ZBmpHeader& h = m_header;
    if (!IsLoaded() && h.width == 0 && h.height == 0) return {};
    bool fields = h.compression == kZBmpBitfields;
    // A 40-byte info header followed by 12 mask bytes has room for three masks only. A nonzero
    // alpha mask therefore selects the 108-byte header, which holds all four.
    bool alpha = fields && m_masks[3] != 0;
    int32_t header = alpha ? kV4HeaderBytes : kCoreHeaderBytes;
    int32_t maskBytes = fields && !alpha ? 12 : 0;
    int64_t total = int64_t(header) + maskBytes + m_palette.Size() + m_pixels.Size();
    if (total > 0x7fffffff) return {};
    // The larger header is written only up to byte 73; its remaining bytes up to 121 rely on this
    // zero fill.
    ZBytes out = ZBytes::Zeroed(int32_t(total));
    if (out.Size() != total) return {};
    uint8_t* p = out.WritableData();
    uint32_t dataOffset = uint32_t(header + maskBytes + m_palette.Size());
    ZImagePutLe16(p, h.fileType);
    ZImagePutLe32(p + 2, uint32_t(total));
    ZImagePutLe16(p + 6, h.reserved1);
    ZImagePutLe16(p + 8, h.reserved2);
    ZImagePutLe32(p + 10, dataOffset);
    ZImagePutLe32(p + 14, alpha ? 108 : 40);
    ZImagePutLe32(p + 18, uint32_t(h.width));
    ZImagePutLe32(p + 22, uint32_t(h.height));
    ZImagePutLe16(p + 26, h.planes ? h.planes : 1);
    ZImagePutLe16(p + 28, h.bitsPerPixel);
    ZImagePutLe32(p + 30, h.compression);
    ZImagePutLe32(p + 34, h.imageSize ? h.imageSize : uint32_t(m_pixels.Size()));
    ZImagePutLe32(p + 38, uint32_t(h.xResolution));
    ZImagePutLe32(p + 42, uint32_t(h.yResolution));
    ZImagePutLe32(p + 46, h.colorsUsed);
    ZImagePutLe32(p + 50, h.colorsImportant);
    if (fields) {
        // Offset 54 suits both layouts: just behind the 40-byte header, or inside the larger one.
        // ReadMasks looks in the same place.
        for (int32_t i = 0; i < (alpha ? 4 : 3); i++)
            ZImagePutLe32(p + 54 + 4 * i, m_masks[i]);
    }
    if (alpha) ZImagePutLe32(p + 70, kColourSpaceSrgb);
    uint8_t* at = p + header + maskBytes;
    // The size test keeps a possibly null pointer of an empty buffer away from memcpy.
    if (m_palette.Size() > 0) memcpy(at, m_palette.Data(), size_t(m_palette.Size()));
    at += m_palette.Size();
    if (m_pixels.Size() > 0) memcpy(at, m_pixels.Data(), size_t(m_pixels.Size()));
    return out;
}

// The keys are fixed numbers that readers depend on: 1 to 16 for the header in file order, 17
// palette, 18 pixels, and masks from 19, so the alpha mask is 22.
ZVarMap* ZBmpFile::Describe() {
    ZVarMap* map = ZVarMap::Create(24);
    if (!map) return nullptr;
    const ZBmpHeader& h = m_header;
    map->SetUInt16(1, h.fileType);
    map->SetUInt32(2, h.fileSize);
    map->SetUInt16(3, h.reserved1);
    map->SetUInt16(4, h.reserved2);
    map->SetUInt32(5, h.dataOffset);
    map->SetUInt32(6, h.infoSize);
    map->SetInt32(7, h.width);
    map->SetInt32(8, h.height);
    map->SetUInt16(9, h.planes);
    map->SetUInt16(10, h.bitsPerPixel);
    map->SetUInt32(11, h.compression);
    map->SetUInt32(12, h.imageSize);
    map->SetInt32(13, h.xResolution);
    map->SetInt32(14, h.yResolution);
    map->SetUInt32(15, h.colorsUsed);
    map->SetUInt32(16, h.colorsImportant);
    map->SetBytes(17, ZBytes(m_palette));
    map->SetBytes(18, ZBytes(m_pixels));
    for (int32_t i = 0; i < kZBmpMaskCount; i++)
        map->SetUInt32(19 + i, m_masks[i]);
    return map;
}
