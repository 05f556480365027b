// The first directory of a raw file, read on its own terms: a SHORT with
// count 1 is the first 16 bits of the value field, every other value the
// 32-bit field.
#pragma once

#include <cstdint>

struct ZRawField {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
    const uint8_t* field = nullptr; // the four value bytes in the file; null when absent
};

struct ZRawIfd {
    bool bigEndian = false;
    uint32_t width = 0, height = 0, bits = 8, compression = 1, photometric = 0, samples = 1;
    uint32_t whiteLevel = 0;
    uint8_t pattern[4] = {0, 1, 1, 2};
    ZRawField offsets, counts;
};

bool ZRawReadIfd(const uint8_t* data, int64_t length, ZRawIfd* out);
