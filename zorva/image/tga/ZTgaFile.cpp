/*
 * Checks TGA files and keeps the accepted ones. Parse first clears the object, then has
 * ZTgaParseHeader read and judge the header, makes sure the file reaches the start of its pixel
 * data, and only then stores the bytes and the header. Sniffing runs the same header check but
 * keeps nothing. Each rejection in Parse goes through Fail, so a failed load leaves no earlier
 * file behind.
 */
#include "ZTgaFile.h"

#include "ZImageEndian.h"
#include "ZVarMap.h"

#include <cstring>

namespace {

// Type 0 passes here, so sniffing accepts it; Parse turns it down later with an error code of its
// own.
bool ValidImageType(uint8_t t) {
    return t == 0 || t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11;
}
bool ValidDepth(uint8_t d) {
    return d == 8 || d == 15 || d == 16 || d == 24 || d == 32;
}
bool ValidMapBits(uint8_t d) {
    return d == 15 || d == 16 || d == 24 || d == 32;
}

} // namespace

bool ZTgaParseHeader(const uint8_t* data, int32_t length, ZTgaHeader* out) {
    if (!data || length < 18) return false;
    // Filled locally first, so *out is untouched when a check fails. out may be null when only the
    // verdict matters.
    ZTgaHeader h;
    h.idLength = data[0];
    h.colourMapType = data[1];
    h.imageType = data[2];
    h.mapFirstIndex = ZImageLe16(data + 3);
    h.mapLength = ZImageLe16(data + 5);
    h.mapEntryBits = data[7];
    h.xOrigin = ZImageLe16(data + 8);
    h.yOrigin = ZImageLe16(data + 10);
    h.width = ZImageLe16(data + 12);
    h.height = ZImageLe16(data + 14);
    h.pixelDepth = data[16];
    h.descriptor = data[17];
    h.rightToLeft = h.descriptor >> 4 & 1;
    h.topDown = h.descriptor >> 5 & 1;
    h.runLength = h.imageType >= 9 ? 1 : 0;
    if (h.colourMapType > 1 || !ValidImageType(h.imageType) || !ValidDepth(h.pixelDepth))
        return false;
    if (h.imageType != 0 && (h.width == 0 || h.height == 0)) return false;
    // Indexed pixels mean nothing without a colour map. The reverse is allowed: other types may
    // carry one.
    if ((h.imageType == 1 || h.imageType == 9) && h.colourMapType != 1) return false;
    // The entry size counts only when the map has entries.
    if (h.colourMapType == 1 && h.mapLength != 0 && !ValidMapBits(h.mapEntryBits)) return false;
    if (out) *out = h;
    return true;
}

bool ZTgaSniffHeader(const uint8_t* data, int32_t length) {
    return ZTgaParseHeader(data, length, nullptr);
}

bool ZTgaHasFooter(const uint8_t* data, int32_t length) {
    static const char kSignature[] = "TRUEVISION-XFILE.";
    // A TGA 2.0 footer takes 26 bytes, and its last 18 are the 17 signature characters and the
    // NUL.
    return data && length > 25 && memcmp(data + length - 18, kSignature, 17) == 0 &&
           data[length - 1] == 0;
}

bool ZTgaFile::SniffBytes(const uint8_t* data, int32_t length) {
    return ZTgaSniffHeader(data, length);
}

// Returns false so that Parse can clean up, record the error and leave in one statement.
bool ZTgaFile::Fail(int32_t code, const char* text) {
    m_header = ZTgaHeader();
    m_footer = 0;
    m_raw.Clear();
    SetLoaded(false);
    SetError(code, text);
    return false;
}

bool ZTgaFile::Parse(const uint8_t* data, int32_t length) {
    m_header = ZTgaHeader();
    m_footer = 0;
    m_raw.Clear();
    ResetBase();
    if (!data || length <= 17) return Fail(kZImageTooShort, "TGA needs ≥ 18-byte header");
    if (uint32_t(length) > kZImageMaxFileBytes)
        return Fail(kZImageLimit, "TGA file exceeds 1GB limit");
    ZTgaHeader h;
    if (!ZTgaParseHeader(data, length, &h)) return Fail(kZImageDamaged, "TGA header parse failed");
    // Type 0 says the file holds no pixels, whatever width and height claim.
    if (h.imageType == 0) return Fail(kZImageNoData, "TGA image type 0 holds no image data");
    // Entry sizes round up to whole bytes: 256 entries of 24 bits take 768 bytes, so with no ID
    // field the file needs at least 786.
    int64_t mapBytes = h.colourMapType == 1 ? int64_t(h.mapLength) * ((h.mapEntryBits + 7) / 8) : 0;
    // A file that ends exactly where its pixels would begin is accepted; DecodeRgba fills in what
    // is missing.
    if (length < 18 + h.idLength + mapBytes)
        return Fail(kZImageTooShort, "TGA truncated before pixel data");
    m_raw = ZBytes::FromData(data, uint32_t(length));
    if (m_raw.Size() != length) return Fail(kZImageNoMemory, "TGA raw buffer OOM");
    m_header = h;
    m_footer = ZTgaHasFooter(data, length) ? 1 : 0;
    SetLoaded(true);
    return true;
}

ZBytes ZTgaFile::Serialize() {
    return IsLoaded() ? m_raw : ZBytes();
}

// After a failed Parse the header holds its defaults, so the numbers are 0 and the bytes come from
// the cleared m_raw.
ZVarMap* ZTgaFile::Describe() {
    ZVarMap* map = ZVarMap::Create(7);
    if (!map) return nullptr;
    map->SetUInt32(1, m_header.width);
    map->SetUInt32(2, m_header.height);
    map->SetUInt8(3, m_header.pixelDepth);
    map->SetUInt8(4, m_header.imageType);
    map->SetUInt8(5, m_header.topDown);
    map->SetUInt8(6, m_header.runLength);
    map->SetBytes(7, ZBytes(m_raw));
    return map;
}
