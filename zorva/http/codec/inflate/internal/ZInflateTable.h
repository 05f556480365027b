// Canonical Huffman decode tables of the DEFLATE decoder. A 10-bit fast
// table resolves every code of up to 10 bits with one lookup (entry: symbol
// in the low 10 bits, code length in the high 6 bits, 0 for a longer code);
// longer codes are decoded canonically from the sorted symbol list.
#pragma once

#include <cstdint>

constexpr int32_t kZInflateFastBits = 10;
constexpr int32_t kZInflateMaxSymbols = 320;

struct ZInflateTable {
    uint16_t count[16];                    // codes per length; count[0] is always 0
    int32_t maxLength;                     // longest length present, 0 for an empty code
    int32_t first[16];                     // first canonical code of each length
    int32_t index[16];                     // where each length starts in symbols
    uint16_t symbols[kZInflateMaxSymbols]; // by length, then by value
    uint16_t fast[1 << kZInflateFastBits];
};

// Builds the table for `count` (1..320) code lengths. Fails for a length
// above 15 or an over-subscribed code; incomplete and empty codes are built
// and fail only when the stream steps outside them.
bool ZInflateBuildTable(ZInflateTable* table, const uint8_t* lengths, int32_t count);

// Decodes one symbol from the low `available` bits of `bits` (stream order).
// Returns the symbol and its code length in *length, or -1 when the bits
// form no code.
inline int32_t ZInflateDecodeSymbol(const ZInflateTable* table, uint64_t bits, int32_t available,
                                    int32_t* length);

// The canonical bit-by-bit decode behind the fast table.
int32_t ZInflateDecodeLong(const ZInflateTable* table, uint64_t bits, int32_t available,
                           int32_t* length);

inline int32_t ZInflateDecodeSymbol(const ZInflateTable* table, uint64_t bits, int32_t available,
                                    int32_t* length) {
    uint32_t entry = table->fast[bits & ((1u << kZInflateFastBits) - 1)];
    if (entry != 0 && int32_t(entry >> 10) <= available) {
        *length = int32_t(entry >> 10);
        return int32_t(entry & 0x3ff);
    }
    return ZInflateDecodeLong(table, bits, available, length);
}

// The fixed codes of block type 1, built once.
const ZInflateTable* ZInflateFixedLiterals();
const ZInflateTable* ZInflateFixedDistances();
