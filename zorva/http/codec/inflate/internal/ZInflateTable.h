// Canonical Huffman decode tables of the DEFLATE decoder.
//
// Literal/length and distance codes get `entries`: one 32-bit word per
// 10-bit index that says what the code means, so the block loop needs no
// second lookup. Longer codes point to a sub-table indexed by the bits after
// the first 10.
//
// Other codes (the code-length code) get `fast`: a 10-bit table resolving
// every code of up to 10 bits with one lookup (entry: symbol in the low 10
// bits, code length in the high 6 bits, 0 for a longer code); longer codes
// are decoded canonically from the sorted symbol list.
#pragma once

#include <cstdint>

constexpr int32_t kZInflateFastBits = 10;
constexpr int32_t kZInflateMaxSymbols = 320;
// Sub-tables take one entry per long code, except the prefixes where the
// code length changes (at most 4) and the last one of an incomplete code,
// each at most 32: 288 + 5 * 32 fits.
constexpr int32_t kZInflateSubPool = 512;

enum class ZInflateCodeKind : int32_t { Plain, LiteralLength, Distance };

// Entry layout: bits 0-7 the bits the code takes (its full length). A
// literal (bit 31) holds its byte in bits 8-15; a main-table entry may hold
// two literals whose codes fit together (bit 30), the second in bits 16-23,
// the first one's code length in bits 24-29.
// Otherwise bits 8-11 hold the extra bits of a length or distance (or a
// sub-table's index bits), 12-15 the flags below, 16-30 the value (base or
// sub-table offset).
constexpr uint32_t kZInflateEntryEnd = 1u << 12;
constexpr uint32_t kZInflateEntrySub = 1u << 13;
constexpr uint32_t kZInflateEntryBad = 1u << 14; // no code, or a symbol never valid
constexpr uint32_t kZInflateEntryPair = 1u << 30;
constexpr uint32_t kZInflateEntryLiteral = 1u << 31;

struct ZInflateTable {
    uint16_t count[16]; // codes per length; count[0] is always 0
    int32_t maxLength;  // longest length present, 0 for an empty code
    // LiteralLength only: the code length shared by literals that take at
    // least half the code space (so, likely, most literals of the stream),
    // or 0. The block loop then guesses where the next codes start.
    int32_t runLength;
    int32_t first[16];                     // first canonical code of each length
    int32_t index[16];                     // where each length starts in symbols
    uint16_t symbols[kZInflateMaxSymbols]; // by length, then by value
    uint16_t fast[1 << kZInflateFastBits]; // Plain only
    uint32_t entries[(1 << kZInflateFastBits) + kZInflateSubPool]; // all but Plain
};

// Builds the table for `count` (1..320) code lengths. Fails for a length
// above 15 or an over-subscribed code; incomplete and empty codes are built
// and fail only when the stream steps outside them. `kind` says how to fill
// `entries`; only Plain fills `fast`.
bool ZInflateBuildTable(ZInflateTable* table, const uint8_t* lengths, int32_t count,
                        ZInflateCodeKind kind = ZInflateCodeKind::Plain);

// Decodes one symbol of a Plain code from the low `available` bits of
// `bits` (stream order).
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

// The entry of the code at the front of the low `available` bits of `bits`
// (higher bits zero or input), one literal at a time, or Bad when they hold
// no whole code.
inline uint32_t ZInflateDecodeEntry(const ZInflateTable* t, uint64_t bits, int32_t available) {
    uint32_t e = t->entries[bits & ((1u << kZInflateFastBits) - 1)];
    if (e & kZInflateEntryLiteral) {
        if (e & kZInflateEntryPair) e = kZInflateEntryLiteral | (e & 0xff00) | (e >> 24 & 0x3f);
    } else if (e & kZInflateEntrySub) {
        uint32_t index = uint32_t(bits >> kZInflateFastBits) & ((1u << ((e >> 8) & 15)) - 1);
        e = t->entries[(e >> 16) + index];
    }
    return int32_t(e & 0xff) <= available ? e : kZInflateEntryBad;
}

// The fixed codes of block type 1, built once.
const ZInflateTable* ZInflateFixedLiterals();
const ZInflateTable* ZInflateFixedDistances();
