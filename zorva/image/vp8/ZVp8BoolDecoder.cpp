#include "ZVp8BoolDecoder.h"

void ZVp8BoolDecoder::Init(const uint8_t* start, int32_t bytes) {
    data = start;
    size = bytes < 0 ? 0 : bytes;
    position = 0;
    value = 0;
    count = 0;
    range = 255;
    Refill();
    Refill();
}

void ZVp8BoolDecoder::Refill() {
    if (size - position >= 4 && count <= 32) {
        const uint8_t* p = data + position;
        uint64_t word = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
        value |= word << (32 - count);
        position += 4;
        count += 32;
        return;
    }
    while (count <= 56) {
        uint64_t byte = position < size ? data[position++] : 0;
        value |= byte << (56 - count);
        count += 8;
    }
}

uint32_t ZVp8BoolDecoder::ReadLiteral(int32_t bits) {
    uint32_t v = 0;
    while (bits-- > 0)
        v = v << 1 | uint32_t(ReadBit(128));
    return v;
}
