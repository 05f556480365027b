/*
 * Hands out bits from a byte range through a 64-bit window that is refilled only when a request
 * exceeds the bits held. ReadBits and Refill keep unread bits at the bottom of the window, or at
 * the top when msbFirst is set. A read past the end sets error, which then stays set until Clear
 * or Init.
 */
#include "ZBitReader.h"

void ZBitReader::Clear() {
    data = nullptr;
    size = 0;
    position = 0;
    window = 0;
    count = 0;
    msbFirst = 0;
    error = 0;
}

void ZBitReader::Init(const uint8_t* bytes, int32_t length, bool msb) {
    Clear();
    msbFirst = msb;
    if (!bytes || length <= 0) return;
    data = bytes;
    size = length;
}

void ZBitReader::Refill() {
    if (size - position >= 8) {
        // With 13 bits held, (64 - 13) >> 3 = 6 whole bytes go in and count becomes 61.
        int32_t bytes = (64 - count) >> 3;
        for (int32_t i = 0; i < bytes; i++) {
            uint64_t b = data[position++];
            window |= msbFirst ? b << (56 - count) : b << count;
            count += 8;
        }
        return;
    }
    while (count <= 56 && position < size) {
        uint64_t b = data[position++];
        window |= msbFirst ? b << (56 - count) : b << count;
        count += 8;
    }
}

uint32_t ZBitReader::ReadBits(int32_t bits) {
    if (bits <= 0) return 0;
    if (bits > 32) bits = 32;
    if (count < bits) Refill();
    if (count < bits) {
        uint32_t v = msbFirst ? uint32_t((window >> (64 - bits))) : uint32_t(window);
        window = 0;
        count = 0;
        error = 1;
        return v;
    }
    uint32_t v;
    if (msbFirst) {
        v = uint32_t(window >> (64 - bits));
        window <<= bits;
    } else {
        v = uint32_t(window & ((uint64_t(1) << bits) - 1));
        window >>= bits;
    }
    count -= bits;
    return v;
}

void ZBitReader::Skip(int32_t bits) {
    if (count < bits) {
        window = 0;
        count = 0;
        error = 1;
        return;
    }
    window >>= bits;
    count -= bits;
}
