// Entropy-coded bytes without byte stuffing, cut at the restart markers.
#pragma once

#include "ZBytes.h"

#include <cstdint>

struct ZJpegIntervals {
    ZBytes data;    // unstuffed bytes
    ZBytes offsets; // count + 1 uint32 offsets into data
    int32_t count = 0;

    // Byte range of interval i; empty for i at or beyond count.
    void Range(int32_t i, uint32_t* begin, uint32_t* end) const;
};

// 0xFF 0x00 becomes 0xFF; of 0xFF 0xFF the first byte is dropped; 0xFF and a
// restart marker starts the next interval; any other marker, or a 0xFF as
// the last byte, ends the data. Returns the interval count (restart markers
// + 1), 0 when memory fails.
int32_t ZJpegUnstuffScan(const uint8_t* bytes, int32_t length, ZJpegIntervals* out);
