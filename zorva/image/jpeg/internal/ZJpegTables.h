// Constant tables of the JPEG decoders.
#pragma once

#include <cstdint>

// Natural (row-major) position of zig-zag index k.
extern const uint8_t kZJpegZigzag[64];

// Quantisation tables in file (zig-zag) order, with a flag per table.
struct ZJpegQuantTables {
    int32_t q[4][64];
    bool defined[4];
};
