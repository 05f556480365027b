/*
 * Decodes the TIFF header, one directory at a time and single integer values from bytes in memory.
 * ZTiffReadHeader yields the byte order and first offset that ZTiffReadIfd needs, and that in turn
 * yields the next offset, so a caller can walk the chain. No state is kept between calls. The two
 * number readers check no bounds; their callers must have done so.
 */
#include "ZTiffIfd.h"

#include <cstring>

namespace {

constexpr int64_t kMaxBytes = 0x40000000;

} // namespace

uint32_t ZTiffTypeSize(uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

uint32_t ZTiffRead32(const uint8_t* p, bool bigEndian) {
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would overflow
    // int.
    if (bigEndian) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t ZTiffRead16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

bool ZTiffSniffHeader(const uint8_t* data, int64_t length) {
    if (!data || length < 8) return false;
    return memcmp(data, "II\x2A\x00", 4) == 0 || memcmp(data, "MM\x00\x2A", 4) == 0;
}

bool ZTiffReadHeader(const uint8_t* data, int64_t length, ZTiffHeader* out) {
    if (!data || length < 8 || length > kMaxBytes || !ZTiffSniffHeader(data, length)) return false;
    bool big = data[0] == 'M';
    uint32_t first = ZTiffRead32(data + 4, big);
    // Six bytes are the 2-byte entry count and the 4-byte next offset around the entries.
    if (first < 8 || int64_t(first) + 6 > length) return false;
    if (out) {
        out->bigEndian = big;
        out->firstIfd = first;
    }
    return true;
}

int32_t ZTiffReadIfd(const uint8_t* data, int64_t length, int64_t position, bool bigEndian,
                     ZTiffEntry* entries, int32_t capacity, uint32_t* next) {
    if (!data || position < 0 || length > kMaxBytes || position + 2 > length) return 0;
    uint32_t count = ZTiffRead16(data + position, bigEndian);
    // Three entries at position 8 need 8 + 36 + 6 = 50 bytes. This one check covers every read
    // below.
    if (count == 0 || position + 12 * int64_t(count) + 6 > length) return 0;
    if (int64_t(count) > capacity) return -1;
    const uint8_t* p = data + position + 2;
    for (uint32_t i = 0; i < count; ++i, p += 12) {
        // Without an output array the walk still goes on, as p must end behind the last entry,
        // where the next offset lies.
        if (!entries) continue;
        entries[i].tag = ZTiffRead16(p, bigEndian);
        entries[i].type = ZTiffRead16(p + 2, bigEndian);
        entries[i].count = ZTiffRead32(p + 4, bigEndian);
        entries[i].value = ZTiffRead32(p + 8, bigEndian);
    }
    if (next) *next = ZTiffRead32(p, bigEndian);
    return int32_t(count);
}

bool ZTiffFindEntry(const ZTiffEntry* entries, int32_t count, uint16_t tag, ZTiffEntry* out) {
    for (int32_t i = 0; entries && i < count; ++i) {
        if (entries[i].tag != tag) continue;
        if (out) *out = entries[i];
        return true;
    }
    return false;
}

bool ZTiffEntryValue(const ZTiffEntry& entry, bool bigEndian, uint32_t* out) {
    if (entry.count != 1) return false;
    // Short values sit in the first bytes of the field, so big-endian ones end up in the high
    // bits: a SHORT 5 reads as 0x00050000 and is shifted down by 16. Signed types are not
    // sign-extended: an SBYTE of -1 gives 255.
    uint32_t v = entry.value;
    switch (entry.type) {
    case 1:
    case 6:
    case 7: // the first byte in the file
        v = bigEndian ? v >> 24 : v & 0xff;
        break;
    case 3:
    case 8: // the first two bytes in the file
        v = bigEndian ? v >> 16 : v & 0xffff;
        break;
    case 4:
    case 9:
        break;
    default:
        return false;
    }
    if (out) *out = v;
    return true;
}
