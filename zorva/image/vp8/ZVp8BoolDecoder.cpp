/*
 * Starts a bool decoder on a byte range and builds numbers from single half-probability bits,
 * highest bit first.
 */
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

uint32_t ZVp8BoolDecoder::ReadLiteral(int32_t bits) {
    uint32_t v = 0;
    while (bits-- > 0)
        v = v << 1 | uint32_t(ReadBit(128));
    return v;
}
