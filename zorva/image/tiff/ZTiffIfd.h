// TIFF header and image file directory readers. Each reads only the bytes it
// is given; numbers are taken in the byte order named by the header.
#pragma once

#include <cstdint>

struct ZTiffHeader {
    bool bigEndian = false; // "MM"
    uint32_t firstIfd = 0;
};

// One directory entry; value is the four value-or-offset bytes read as one
// number in the file's byte order.
struct ZTiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};

// Bytes per value of a field type (1 to 12), 0 for any other.
uint32_t ZTiffTypeSize(uint16_t type);

// At least 8 bytes: "II" and 42 little-endian, or "MM" and 42 big-endian.
bool ZTiffSniffHeader(const uint8_t* data, int64_t length);
// 8 bytes to 1 GiB; the first IFD offset is above 7 and 6 bytes fit there.
bool ZTiffReadHeader(const uint8_t* data, int64_t length, ZTiffHeader* out);
// Number of entries read at position: 0 when nothing fits or the count is 0,
// -1 when the count exceeds capacity (nothing read). entries and next may be
// null.
int32_t ZTiffReadIfd(const uint8_t* data, int64_t length, int64_t position, bool bigEndian,
                     ZTiffEntry* entries, int32_t capacity, uint32_t* next);
uint32_t ZTiffRead32(const uint8_t* p, bool bigEndian);
uint16_t ZTiffRead16(const uint8_t* p, bool bigEndian);
// The first entry with that tag; out may be null.
bool ZTiffFindEntry(const ZTiffEntry* entries, int32_t count, uint16_t tag, ZTiffEntry* out);
// The single integer of a count-1 BYTE, SBYTE, UNDEFINED, SHORT, SSHORT,
// LONG or SLONG entry.
bool ZTiffEntryValue(const ZTiffEntry& entry, bool bigEndian, uint32_t* out);
