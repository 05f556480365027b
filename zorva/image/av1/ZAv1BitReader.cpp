/*
 * Reads header fields from a byte buffer, highest bit first, with the coded number forms built on
 * ZAv1ReadBit and ZAv1ReadBits. Running out of data sets overrun, which stays set until the next
 * init, and yields zero bits. A caller can therefore parse several fields and test the flag once
 * afterwards.
 */
#include "ZAv1BitReader.h"

#include "ZAv1Math.h"

void ZAv1BitReaderInit(ZAv1BitReader* r, const uint8_t* data, int64_t bytes) {
    r->data = data;
    r->position = 0;
    r->end = data && bytes > 0 ? bytes * 8 : 0;
    r->overrun = false;
}

uint32_t ZAv1ReadBit(ZAv1BitReader* r) {
    if (r->position >= r->end) {
        r->overrun = true;
        return 0;
    }
    int64_t at = r->position++;
    return (r->data[at >> 3] >> (7 - (at & 7))) & 1;
}

uint32_t ZAv1ReadBits(ZAv1BitReader* r, int n) {
    // A read that does not fit consumes the rest, so later fields cannot pick up stray bits.
    if (n < 0 || n > 32 || r->end - r->position < n) {
        r->overrun = true;
        r->position = r->end;
        return 0;
    }
    uint64_t x = 0;
    for (int i = 0; i < n; i++)
        x = x << 1 | ZAv1ReadBit(r);
    return uint32_t(x);
}

// n must be at least 1. With n = 7, 127 has the sign bit 64 set and becomes 127 - 128 = -1.
int32_t ZAv1ReadSu(ZAv1BitReader* r, int n) {
    uint32_t value = ZAv1ReadBits(r, n);
    uint32_t signMask = uint32_t(1) << (n - 1);
    return value & signMask ? int32_t(int64_t(value) - 2 * int64_t(signMask)) : int32_t(value);
}

// Values below n take w - 1 or w bits. For n = 5, m is 3: two bits give 0 to 2 directly, while 3
// reads another bit and gives 3 or 4.
uint32_t ZAv1ReadNsBits(ZAv1BitReader* r, uint32_t n) {
    if (n <= 1) return 0;
    int w = ZAv1FloorLog2(n) + 1;
    uint32_t m = uint32_t((uint64_t(1) << w) - n);
    uint32_t v = ZAv1ReadBits(r, w - 1);
    if (v < m) return v;
    return (v << 1) - m + ZAv1ReadBit(r);
}

uint32_t ZAv1ReadUvlc(ZAv1BitReader* r) {
    int leadingZeros = 0;
    while (!r->overrun && !ZAv1ReadBit(r))
        leadingZeros++;
    if (r->overrun) return 0;
    if (leadingZeros >= 32) return 0xffffffffu;
    // Two leading zeros, the one, then bits 01 give 1 + 3 = 4.
    return ZAv1ReadBits(r, leadingZeros) + ((uint32_t(1) << leadingZeros) - 1);
}

int32_t ZAv1ReadDeltaQ(ZAv1BitReader* r) {
    return ZAv1ReadBit(r) ? ZAv1ReadSu(r, 7) : 0;
}

bool ZAv1ByteAlignment(ZAv1BitReader* r) {
    bool zero = true;
    while (r->position & 7)
        if (ZAv1ReadBit(r)) zero = false;
    return zero && !r->overrun;
}
