// Forward and backward bit readers and the length code tables.
#include "ZUnalignedLoad.h"
#include "ZZstdInternal.h"

// Supplies bit-level input to the decoder. The forward cursor reads from the lowest bit of each
// byte upwards and records failures in its error flag, which nothing here clears, so a caller may
// test it after several reads. The backward reader is set up at the end of its data, just below a
// marker bit. The tables give a base and a number of extra bits for each length code.
const uint32_t kZZstdLiteralLengthBase[36] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  11,   12,   13,   14,   15,    16,    18,
    20, 22, 24, 28, 32, 40, 48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
const uint8_t kZZstdLiteralLengthBits[36] = {0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,
                                             0, 0, 0, 0, 1, 1,  1,  1,  2,  2,  3,  3,
                                             4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Each base is the previous one plus the range of its extra bits: code 36 has base 43 and 2 bits,
// covering 43 to 46, and code 37 starts at 47.
const uint32_t kZZstdMatchLengthBase[53] = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,   14,   15,   16,   17,    18,    19,   20,
    21, 22, 23, 24, 25, 26, 27, 28,  29,  30,  31,   32,   33,   34,   35,    37,    39,   41,
    43, 47, 51, 59, 67, 83, 99, 131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
const uint8_t kZZstdMatchLengthBits[53] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0, 0,
    0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

uint64_t ZZstdPeekBits(const uint8_t* data, int64_t size, int64_t at, int32_t count) {
    // One word when it lies inside the data and holds all the bits.
    if (count <= 56 && (at >> 3) + 8 <= size) {
        // The shift discards up to 7 bits, so at least 57 of the 64 remain, enough for a count of
        // 56.
        uint64_t w = ZLoadUnaligned64(data + (at >> 3)) >> (at & 7);
        return count == 0 ? 0 : w & (~uint64_t(0) >> (64 - count));
    }
    uint64_t v = 0;
    for (int32_t i = 0; i < count; i++) {
        int64_t bit = at + i;
        // Bits past the end read as zero, which lets a caller peek before it knows how many bits a
        // value takes.
        if ((bit >> 3) < size && ((data[bit >> 3] >> (bit & 7)) & 1)) v |= uint64_t(1) << i;
    }
    return v;
}

uint64_t ZZstdReadBits(ZZstdCursor* c, int32_t count) {
    int64_t available = c->remaining * 8 - c->bitOffset;
    if (count > available) {
        c->error = true;
        return 0;
    }
    uint64_t v = ZZstdPeekBits(c->data, c->remaining, c->bitOffset, count);
    int64_t bits = c->bitOffset + count;
    // From bit offset 5, reading 6 bits makes 11: one whole byte is passed and the offset becomes
    // 3.
    c->data += bits >> 3;
    c->remaining -= bits >> 3;
    c->bitOffset = int32_t(bits & 7);
    return v;
}

const uint8_t* ZZstdTakeBytes(ZZstdCursor* c, int64_t n) {
    if (c->bitOffset != 0 || n < 0 || n > c->remaining) {
        c->error = true;
        return nullptr;
    }
    // A length of 0 returns the current position, not a failure; ReadHeader relies on this for
    // absent fields.
    const uint8_t* p = c->data;
    c->data += n;
    c->remaining -= n;
    return p;
}

bool ZZstdBackInit(ZZstdBackReader* r, const uint8_t* data, int64_t size) {
    if (size < 1 || data[size - 1] == 0) return false;
    r->start = data;
    int32_t marker = 8 - ZZstdHighBit(data[size - 1]); // zero bits and the marker bit
    if (size >= 8) {
        r->at = data + size - 8;
        memcpy(&r->container, r->at, 8);
        r->consumed = marker;
    } else {
        r->at = data;
        r->container = 0;
        for (int64_t i = 0; i < size; i++)
            r->container |= uint64_t(data[i]) << (8 * i);
        // A short stream fills just the low bytes, so the empty high ones count as consumed: 3
        // bytes add 40 bits.
        r->consumed = marker + int32_t(8 - size) * 8;
    }
    return true;
}
