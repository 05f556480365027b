// ZBitReader: a bit reader over one byte range, least- or
// most-significant-bit-first. Reads past the end give the bits that are
// there and set the error flag.
#pragma once

#include <cstdint>

struct ZBitReader {
    const uint8_t* data;
    int32_t size;     // 0 for an empty range
    int32_t position; // next byte to load
    uint64_t window;  // bits loaded and not consumed
    int32_t count;    // valid bits in the window
    uint8_t msbFirst;
    uint8_t error;

    void Clear();
    // Clear first; a null range or a size <= 0 gives an empty range.
    void Init(const uint8_t* bytes, int32_t length, bool msb);
    // Whole words when 8 bytes remain, else byte by byte up to 56 held bits.
    void Refill();
    // count <= 0 gives 0; above 32 counts as 32.
    uint32_t ReadBits(int32_t bits);
    // Next bits without consuming them (least-significant-bit-first only);
    // missing bits read as 0.
    uint32_t PeekBits(int32_t bits) {
        if (count < bits) Refill();
        return uint32_t(window & ((uint64_t(1) << bits) - 1));
    }
    // Consumes bits already peeked; fewer held sets the error flag.
    void Skip(int32_t bits);
    // Bits consumed from the start of the range.
    int64_t BitPosition() const { return int64_t(position) * 8 - count; }
};
