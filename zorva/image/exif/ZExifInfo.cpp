/*
 * Finds the Exif TIFF structure in a JPEG, or takes a TIFF directly, and keeps a private copy with
 * its decoded directory entries. ParseJpeg walks the marker segments and hands each Exif candidate
 * to ParseTiff, which copies the bytes, reads IFD0 and then follows its pointers to the Exif and
 * GPS directories. Both parsers start from Reset, and a failed parse leaves the object empty.
 */
#include "ZExifInfo.h"

#include <cstring>

namespace {

constexpr int64_t kMaxBytes = 0x40000000;

uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

void ZExifInfo::Reset() {
    m_payload.Clear();
    m_bigEndian = false;
    m_loaded = false;
    // The entry arrays keep their old contents; zero counts are what hide them from the lookups.
    m_ifd0Count = m_exifCount = m_gpsCount = 0;
}

bool ZExifInfo::ParseJpeg(const uint8_t* data, int64_t length) {
    Reset();
    if (!data || length < 4 || length > kMaxBytes || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    int64_t at = 2;
    while (length - at >= 2) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        // A marker may be preceded by several FF fill bytes, so the code is the first byte that is
        // not FF.
        while (at < length && data[at] == 0xFF)
            ++at;
        if (at >= length) return false;
        uint8_t code = data[at++];
        if (code == 0xD9 || code == 0xDA) return false;
        // These markers carry no length field; reading one would take the bytes that follow for a
        // size.
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;
        if (at + 2 > length) return false;
        uint32_t size = Be16(data + at);
        if (size < 2 || at + size > length) return false;
        // The size counts its own 2 bytes and the 6-byte identifier, hence the 8: a size of 108
        // leaves 100 bytes of TIFF. If that does not parse, the walk goes on to the next segment.
        if (code == 0xE1 && size > 7 && memcmp(data + at + 2, "Exif\0\0", 6) == 0 &&
            ParseTiff(data + at + 8, size - 8))
            return true;
        at += size;
    }
    return false;
}

bool ZExifInfo::ParseTiff(const uint8_t* data, int64_t length) {
    // The input may lie inside the payload being replaced.
    ZBytes previous = m_payload;
    Reset();
    ZTiffHeader header;
    if (!data || length < 8 || length > kMaxBytes || !ZTiffSniffHeader(data, length) ||
        !ZTiffReadHeader(data, length, &header))
        return false;
    m_payload = ZBytes::FromData(data, uint32_t(length));
    if (m_payload.Size() != length) {
        Reset();
        return false;
    }
    m_bigEndian = header.bigEndian;
    int32_t n = ZTiffReadIfd(m_payload.Data(), length, header.firstIfd, m_bigEndian, m_ifd0,
                             kIfd0Capacity, nullptr);
    if (n <= 0) {
        Reset();
        return false;
    }
    m_ifd0Count = n;
    // ReadSubIfd uses the payload, byte order and IFD0 count, so all three must be set by now. A
    // missing or unreadable sub-directory gives a count of 0 and does not fail the parse.
    m_exifCount = ReadSubIfd(34665, m_exif, kExifCapacity);
    m_gpsCount = ReadSubIfd(34853, m_gps, kGpsCapacity);
    m_loaded = true;
    return true;
}

int32_t ZExifInfo::ReadSubIfd(uint16_t pointerTag, ZTiffEntry* entries, int32_t capacity) {
    ZTiffEntry pointer;
    uint32_t offset = 0;
    if (!ZTiffFindEntry(m_ifd0, m_ifd0Count, pointerTag, &pointer) ||
        !ZTiffEntryValue(pointer, m_bigEndian, &offset))
        return 0;
    int32_t n = ZTiffReadIfd(m_payload.Data(), m_payload.Size(), offset, m_bigEndian, entries,
                             capacity, nullptr);
    return n > 0 ? n : 0;
}

uint32_t ZExifInfo::ColorSpace() const {
    ZTiffEntry e;
    // A stored value of 0 cannot be told from an absent tag.
    uint32_t v = 0;
    if (!ZTiffFindEntry(m_exif, m_exifCount, 0xA001, &e) || !ZTiffEntryValue(e, m_bigEndian, &v))
        return 0;
    return v;
}
