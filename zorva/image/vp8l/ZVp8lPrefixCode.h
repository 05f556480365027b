// ZVp8lPrefixCode: one canonical prefix code of the lossless bitstream, with
// a 10-bit first-level table; longer codes (to 15 bits) decode bit by bit.
#pragma once

#include "ZBitReader.h"

#include <cstdint>

struct ZVp8lPrefixCode {
    int32_t counts[16]; // codes of each length 1..15
    int32_t* symbols;   // owned; sorted by (length, symbol)
    uint8_t single;     // one used symbol: decoded without reading
    int32_t singleSymbol;
    uint32_t table[1024]; // length << 16 | symbol, 0 where no short code matches

    // Frees the symbol array and zeroes the code.
    void Destroy();
};

constexpr int32_t kZVp8lMaxCodeLength = 15;

// Builds from one code length per symbol; false on an empty or
// over-subscribed set (incomplete sets are accepted) or a length above 15.
bool ZVp8lBuildPrefixTable(ZVp8lPrefixCode* code, const uint8_t* lengths, int32_t alphabet);
// Reads a simple or normal code of `alphabet` symbols.
bool ZVp8lReadPrefixCode(ZVp8lPrefixCode* code, int32_t alphabet, ZBitReader* reader);
// -1 when no code matches; at the end of the data the symbol is returned
// and the reader's error flag set.
int32_t ZVp8lReadSymbol(const ZVp8lPrefixCode* code, ZBitReader* reader);
