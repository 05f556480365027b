/*
 * Holds one AVIF file in memory and answers for it. Parse checks size, brand and box tree in turn,
 * then keeps a header summary and a copy of the bytes, which Serialize, Describe and DecodeRgba
 * serve from. Decoding starts again from the kept bytes and builds its own box tree, so no tree is
 * stored between calls.
 */
#include "ZAvifFile.h"

#include "ZAvifBrand.h"
#include "ZVarMap.h"

int64_t ZAvifMaxPixels = int64_t(1) << 28;

namespace {

constexpr int64_t kMaxFile = int64_t(1) << 30;

} // namespace

// Leaves the object empty and unloaded with the error set, and returns false so that Parse can
// return the call itself.
bool ZAvifFile::Fail(int32_t code, const char* text) {
    m_header = ZAvifHeader();
    m_file.Clear();
    SetLoaded(false);
    SetError(code, text);
    return false;
}

bool ZAvifFile::Parse(const uint8_t* data, int32_t length) {
    // The object may parse its own kept bytes: hold them until the end.
    ZBytes previous = m_file;
    m_header = ZAvifHeader();
    m_file.Clear();
    ResetBase();
    if (!data || length < 16 || length > kMaxFile)
        return Fail(kZImageWrongFormat, "not AVIF (invalid buffer size or NULL)");
    if (!ZAvifHasAvifBrand(data, length))
        return Fail(kZImageWrongFormat, "not AVIF (ftyp brand mismatch)");
    // Kept local until the copy has succeeded, so header and bytes are set together or not at all.
    ZAvifHeader header;
    if (!ZAvifReadHeader(data, length, &header))
        return Fail(kZImageDamaged, "AVIF box tree parse failed (meta/iprp/ipco/ispe)");
    ZBytes copy = ZBytes::FromData(data, uint32_t(length));
    if (copy.Size() != length) return Fail(kZImageNoMemory, "AVIF raw buffer OOM");
    m_header = header;
    m_file = static_cast<ZBytes&&>(copy);
    SetLoaded(true);
    return true;
}

ZBytes ZAvifFile::Serialize() {
    return IsLoaded() ? m_file : ZBytes();
}

// Looks at the brands alone, so data that passes may still fail Parse.
bool ZAvifFile::SniffBytes(const uint8_t* data, int32_t length) {
    return ZAvifHasAvifBrand(data, length);
}

ZVarMap* ZAvifFile::Describe() {
    ZVarMap* map = ZVarMap::Create(7);
    if (!map) return nullptr;
    map->SetUInt32(1, m_header.width);
    map->SetUInt32(2, m_header.height);
    map->SetUInt8(3, m_header.bitDepth);
    map->SetUInt8(4, m_header.monochrome);
    map->SetUInt8(5, m_header.hasAlpha);
    map->SetUInt8(6, m_header.isSequence);
    map->SetBytes(7, ZBytes(m_file));
    return map;
}

bool ZAvifFile::DecodeRgba(ZBytes* pixels, int32_t* width, int32_t* height) const {
    *width = 0;
    *height = 0;
    if (!IsLoaded() || m_header.width == 0 || m_header.height == 0) return false;
    return ZAvifDecodeBytes(m_file, pixels, width, height);
}
