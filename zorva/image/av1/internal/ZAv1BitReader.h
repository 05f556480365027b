// ZAv1BitReader: the bit reader of OBU headers, sequence and frame headers.
// Bits are read most significant first. Reading past the end, or asking for
// more than 32 bits at once, sets the overrun flag, moves to the end and
// gives 0; callers check the flag once per header.
#pragma once

#include <cstdint>

struct ZAv1BitReader {
    const uint8_t* data = nullptr;
    int64_t position = 0; // in bits
    int64_t end = 0;      // in bits
    bool overrun = false;
};

void ZAv1BitReaderInit(ZAv1BitReader* r, const uint8_t* data, int64_t bytes);
// f(1)
uint32_t ZAv1ReadBit(ZAv1BitReader* r);
// f(n), n from 0 to 32.
uint32_t ZAv1ReadBits(ZAv1BitReader* r, int n);
// su(n): n-bit two's complement.
int32_t ZAv1ReadSu(ZAv1BitReader* r, int n);
// ns(n): 0 for n <= 1.
uint32_t ZAv1ReadNsBits(ZAv1BitReader* r, uint32_t n);
// uvlc(): at most 32 leading zeros, else 2^32 - 1.
uint32_t ZAv1ReadUvlc(ZAv1BitReader* r);
// read_delta_q: a presence bit, then su(1+6); else 0.
int32_t ZAv1ReadDeltaQ(ZAv1BitReader* r);
// Reads up to the next byte boundary; false when any of those bits is 1.
bool ZAv1ByteAlignment(ZAv1BitReader* r);
// Whole bytes consumed so far (position rounded up).
inline int64_t ZAv1BytePosition(const ZAv1BitReader* r) {
    return (r->position + 7) >> 3;
}
