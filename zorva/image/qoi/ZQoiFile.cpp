/*
 * Holds one decoded QOI picture and gives it back as a file, single pixels or a property map.
 * Parse clears the old state before its checks and sends every refusal through Fail, so a failed
 * call leaves a zero header and no pixels. The other methods rely on m_header and m_pixels having
 * been set together.
 */
#include "ZQoiFile.h"

#include "ZQoiCodec.h"
#include "ZVarMap.h"

#include <cstring>

bool ZQoiFile::Fail(int32_t code, const char* text) {
    m_header = ZQoiHeader();
    m_pixels.Clear();
    SetLoaded(false);
    SetError(code, text);
    return false;
}

bool ZQoiFile::Parse(const uint8_t* data, int32_t length) {
    m_header = ZQoiHeader();
    m_pixels.Clear();
    ResetBase();
    if (!data || length <= 0) return Fail(kZImageWrongFormat, "null or empty buffer");
    if (uint32_t(length) > kZImageMaxFileBytes)
        return Fail(kZImageLimit, "QOI file exceeds 1GB limit");
    // The magic is tested before the minimum size, so a cut-off QOI of 14 to 21 bytes reports too
    // short, not wrong format.
    if (!ZIsQoiMagic(data, length)) return Fail(kZImageWrongFormat, "not a QOI (magic mismatch)");
    if (length < kZQoiHeaderBytes + kZQoiEndBytes)
        return Fail(kZImageTooShort, "QOI too small for header + end marker");
    ZQoiHeader header;
    ZBytes pixels = ZQoiDecode(data, length, &header);
    if (pixels.Size() <= 0) return Fail(kZImageDamaged, "QOI decode failed");
    m_header = header;
    m_pixels = static_cast<ZBytes&&>(pixels);
    SetLoaded(true);
    return true;
}

bool ZQoiFile::SniffBytes(const uint8_t* data, int32_t length) {
    // Sizes and operations are not looked at, so data accepted here can still fail in Parse.
    return ZIsQoiMagic(data, length) && length >= kZQoiHeaderBytes + kZQoiEndBytes &&
           memcmp(data + length - kZQoiEndBytes, kZQoiEndMarker, kZQoiEndBytes) == 0;
}

ZBytes ZQoiFile::Serialize() {
    int64_t bytes = int64_t(m_header.width) * m_header.height * 4;
    if (m_pixels.Size() <= 0 || bytes == 0 || bytes >= 0x7fffffff || m_pixels.Size() < bytes)
        return {};
    // The 4 describes m_pixels, not the header: for a 3-channel file, m_header.channels would make
    // the encoder step wrongly through RGBA data.
    return ZQoiEncode(m_pixels.Data(), m_header.width, m_header.height, 4, m_header.colourSpace);
}

uint32_t ZQoiFile::PixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || uint32_t(x) >= m_header.width || uint32_t(y) >= m_header.height) return 0;
    int64_t at = (int64_t(y) * m_header.width + x) * 4;
    if (at + 4 > m_pixels.Size()) return 0;
    const uint8_t* p = m_pixels.Data() + at;
    // R 1, G 2, B 3, A 255 gives 0xFF010203.
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

ZVarMap* ZQoiFile::Describe() {
    ZVarMap* map = ZVarMap::Create(8);
    if (!map) return nullptr;
    map->SetUInt32(1, m_header.width);
    map->SetUInt32(2, m_header.height);
    map->SetUInt8(3, m_header.channels);
    map->SetUInt8(4, m_header.colourSpace);
    map->SetBytes(5, ZBytes(m_pixels));
    return map;
}
