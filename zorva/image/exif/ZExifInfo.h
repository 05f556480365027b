// ZExifInfo: the Exif block of a JPEG (an APP1 "Exif\0\0" segment holding a
// TIFF structure) or a TIFF: its IFD0, Exif IFD and GPS IFD. Entries keep
// their value fields; longer values are found through their offset into
// the payload copy. A short-lived value: build, ask, destroy.
//
// ZExifFindRawPreview: the largest JPEG embedded in a TIFF-based camera raw
// whose frame the JPEG decoder reads.
#pragma once

#include "ZBytes.h"
#include "ZTiffIfd.h"

#include <cstdint>

class ZExifInfo {
public:
    static constexpr int32_t kIfd0Capacity = 256;
    static constexpr int32_t kExifCapacity = 128;
    static constexpr int32_t kGpsCapacity = 64;

    ZExifInfo() = default;
    ZExifInfo(const ZExifInfo&) = delete;
    ZExifInfo& operator=(const ZExifInfo&) = delete;

    void Reset();
    // The first APP1 Exif segment before the start of scan that parses.
    bool ParseJpeg(const uint8_t* data, int64_t length);
    bool ParseTiff(const uint8_t* data, int64_t length);
    // ColorSpace (0xA001) of the Exif IFD; 0 when absent or not one integer.
    uint32_t ColorSpace() const;

    bool IsLoaded() const { return m_loaded; }
    bool BigEndian() const { return m_bigEndian; }
    const ZBytes& Payload() const { return m_payload; }
    int32_t ExifCount() const { return m_exifCount; }

private:
    int32_t ReadSubIfd(uint16_t pointerTag, ZTiffEntry* entries, int32_t capacity);

    ZBytes m_payload;
    bool m_bigEndian = false;
    bool m_loaded = false;
    ZTiffEntry m_ifd0[kIfd0Capacity];
    int32_t m_ifd0Count = 0;
    ZTiffEntry m_exif[kExifCapacity];
    int32_t m_exifCount = 0;
    ZTiffEntry m_gps[kGpsCapacity];
    int32_t m_gpsCount = 0;
};

// True with a copy of the largest JPEG candidate (JPEGInterchangeFormat, or
// a single JPEG-compressed strip) found breadth first over at most 64 IFDs
// with their SubIFDs; candidates must start FF D8 and their first frame
// header must be SOF0, SOF1 or SOF2.
bool ZExifFindRawPreview(const uint8_t* data, int64_t length, ZBytes* out);
