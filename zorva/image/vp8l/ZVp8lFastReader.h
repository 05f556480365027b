// ZVp8lFastReader: the least-significant-bit-first reader of a "VP8L"
// chunk's main image. It reads the same bits as ZBitReader; at the end of
// the data a read that needs more bits than are left fails at once (the
// error flag, and -1 from the symbol reader) instead of returning them.
#pragma once

#include "ZBitReader.h"
#include "ZVp8lPrefixCode.h"

#include <cstdint>

struct ZVp8lFastReader {
    const uint8_t* at = nullptr;  // next byte to load
    const uint8_t* end = nullptr; // end of the payload
    uint64_t window = 0;          // bits loaded and not consumed, from bit 0
    int32_t count = 0;            // valid bits in the window
    uint8_t error = 0;

    // Takes over `generic`'s bit position in `payload`, the range it reads.
    void StartAt(const ZBitReader& generic, const uint8_t* payload, int32_t size);
    // 4 bytes when at least 32 bits are free and 4 bytes remain, else single
    // bytes up to 57 bits held.
    void Refill();
    // bits <= 32; fewer bits left sets the error flag and gives 0.
    uint32_t ReadBits(int32_t bits) {
        if (count < bits) Refill();
        if (count < bits) {
            error = 1;
            return 0;
        }
        uint32_t v = uint32_t(window & ((uint64_t(1) << bits) - 1));
        window >>= bits;
        count -= bits;
        return v;
    }
};

// -1 when no code matches or the code runs past the end of the data.
int32_t ZVp8lReadSymbolFast(ZVp8lFastReader* reader, const ZVp8lPrefixCode* code);
// A length or distance code's value: its prefix symbol and extra bits.
int32_t ZVp8lReadLz77ValueFast(ZVp8lFastReader* reader, int32_t symbol);
