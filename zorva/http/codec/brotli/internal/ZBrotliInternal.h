// Shared pieces of the Brotli decoder: the bit reader, prefix code tables,
// the meta-block state and the constant tables of the format.
#pragma once

#include "ZDecodeOutput.h"
#include "ZDecodeStatus.h"

#include <cstdint>
#include <cstring>

// --- Bit reader: least significant bit first. Bits above `count` are either
// zero or the input's next bits, so whole-word refills may overlap them.
struct ZBrotliBitReader {
    const uint8_t* input;
    int32_t size;
    int32_t position; // next byte not yet in the buffer
    uint64_t bits;
    int32_t count;
    bool error; // a read ran past the end of the input
};

// Tops a buffer of `count` bits up to 56 or more from the 8 readable bytes
// at `at`; returns how many of those bytes it took in whole.
inline int32_t ZBrotliTopUp(const uint8_t* at, uint64_t* bits, int32_t* count) {
    uint64_t word;
    memcpy(&word, at, 8);
    *bits |= word << *count;
    int32_t took = (63 - *count) >> 3;
    *count |= 56;
    return took;
}

inline void ZBrotliRefill(ZBrotliBitReader* r) {
    if (r->count >= 57) return;
    if (r->size - r->position >= 8) {
        r->position += ZBrotliTopUp(r->input + r->position, &r->bits, &r->count);
        return;
    }
    while (r->count < 57 && r->position < r->size) {
        r->bits |= uint64_t(r->input[r->position++]) << r->count;
        r->count += 8;
    }
}

inline uint32_t ZBrotliPeekBits(const ZBrotliBitReader* r, int32_t n) {
    return uint32_t(r->bits & ((uint64_t(1) << n) - 1));
}

inline void ZBrotliDropBits(ZBrotliBitReader* r, int32_t n) {
    if (n > r->count) {
        r->error = true;
        r->bits = 0;
        r->count = 0;
        return;
    }
    r->bits >>= n;
    r->count -= n;
}

// Up to 24 bits (every field of the format fits).
inline uint32_t ZBrotliReadBits(ZBrotliBitReader* r, int32_t n) {
    ZBrotliRefill(r);
    uint32_t v = ZBrotliPeekBits(r, n);
    ZBrotliDropBits(r, n);
    return v;
}

// Drops the bits up to the next byte boundary and hands the whole bytes
// still buffered back to the input.
inline void ZBrotliAlignToByte(ZBrotliBitReader* r) {
    r->position -= r->count >> 3;
    r->bits = 0;
    r->count = 0;
}

// --- Prefix codes: a root table of 256 entries for the next 8 bits; codes
// longer than 8 bits continue in a second-level table the root entry points at.
struct ZBrotliPrefixEntry {
    uint16_t value; // symbol, or the offset of a second-level table
    uint8_t bits;   // code length; above 8 in a root entry: a link
};

// The tables of one meta-block live in one growing arena.
struct ZBrotliArena {
    ZBrotliPrefixEntry* entries;
    int32_t size, capacity;
};

struct ZBrotliPrefixTable {
    int32_t offset; // of the root table in the arena
    bool valid;
};

// The entry of the code at the bottom of `bits` (at least 15 of them);
// its `bits` is the whole code's length.
inline ZBrotliPrefixEntry ZBrotliLookupSymbol(uint64_t bits, const ZBrotliPrefixEntry* t) {
    ZBrotliPrefixEntry e = t[bits & 0xff];
    if (e.bits <= 8) return e;
    uint32_t sub = uint32_t(bits >> 8) & ((1u << (e.bits - 8)) - 1);
    ZBrotliPrefixEntry second = t[e.value + sub];
    second.bits = uint8_t(second.bits + 8);
    return second;
}

inline uint32_t ZBrotliDecodeSymbol(ZBrotliBitReader* r, const ZBrotliPrefixEntry* t) {
    ZBrotliRefill(r);
    ZBrotliPrefixEntry e = ZBrotliLookupSymbol(r->bits, t);
    ZBrotliDropBits(r, e.bits);
    return e.value;
}

// Reads a simple or complex prefix code over `alphabet` symbols.
bool ZBrotliReadPrefixCode(ZBrotliBitReader* r, int32_t alphabet, ZBrotliArena* arena,
                           ZBrotliPrefixTable* table);
// A simple code of 1 to 4 distinct symbols with the format's fixed lengths.
bool ZBrotliBuildSimplePrefixTable(const uint16_t* symbols, int32_t count, bool treeSelect,
                                   ZBrotliArena* arena, ZBrotliPrefixTable* table);
// A table from complete code lengths (0 = unused) of `alphabet` symbols.
bool ZBrotliBuildPrefixTable(const uint8_t* lengths, int32_t alphabet, ZBrotliArena* arena,
                             ZBrotliPrefixTable* table);
// Room for n more entries; the offset of the first, or -1.
int32_t ZBrotliAllocPrefixTable(ZBrotliArena* arena, int32_t n);

uint32_t ZBrotliReadVarLenUint8(ZBrotliBitReader* r);
uint32_t ZBrotliReadBlockCount(ZBrotliBitReader* r, const ZBrotliPrefixEntry* code);
// A context map of `size` entries over a fresh number of trees (*trees).
bool ZBrotliReadContextMap(ZBrotliBitReader* r, int32_t size, uint8_t* map, int32_t* trees,
                           ZBrotliArena* arena);

// Writes the transformed dictionary word to dst (room for 38 bytes);
// returns its length.
int32_t ZBrotliTransformWord(uint8_t* dst, const uint8_t* word, int32_t length, int32_t transform);
constexpr int32_t kZBrotliTransforms = 121;

// --- Constant tables of the format
extern const uint8_t kZBrotliDictionaryBits[25];    // NDBITS by word length
extern const uint32_t kZBrotliDictionaryOffset[25]; // DOFFSET by word length
extern const uint32_t kZBrotliInsertBase[24];
extern const uint8_t kZBrotliInsertExtra[24];
extern const uint32_t kZBrotliCopyBase[24];
extern const uint8_t kZBrotliCopyExtra[24];
extern const uint32_t kZBrotliBlockCountBase[26];
extern const uint8_t kZBrotliBlockCountExtra[26];
// Context lookup: t[mode][0] indexed by the last byte, t[mode][1] by the one
// before; the context is the OR of the two.
struct ZBrotliContextLookupTable {
    uint8_t t[4][2][256];
};
extern const ZBrotliContextLookupTable kZBrotliContextLookup;

// --- One block category (literals, commands or distances) of a meta-block.
struct ZBrotliBlockCategory {
    int32_t types;
    ZBrotliPrefixTable typeCode, countCode;
    int32_t current, previous;
    uint32_t left; // of the current block
};

// 16 + NDIRECT + (48 << NPOSTFIX) at their largest, 120 and 3.
constexpr int32_t kZBrotliMaxDistanceAlphabet = 16 + 120 + (48 << 3);

// --- The state of one call.
struct ZBrotliState {
    ZBrotliBitReader in;
    ZDecodeOutput out;
    int64_t windowSize;
    int32_t ring[4]; // recent distances
    int32_t ringIndex;
    ZBrotliArena arena;
    // Meta-block
    int64_t metaEnd; // output size at which the meta-block ends
    ZBrotliBlockCategory category[3];
    int32_t postfix, direct;
    // For each distance code from 16 on: the distance its extra bits are
    // added to (shifted by postfix), and how many extra bits it has.
    uint32_t distanceBase[kZBrotliMaxDistanceAlphabet];
    uint8_t distanceExtra[kZBrotliMaxDistanceAlphabet];
    uint8_t contextModes[256];
    uint8_t literalMap[256 * 64];
    uint8_t distanceMap[256 * 4];
    int32_t literalTrees, distanceTrees;
    ZBrotliPrefixTable literalCodes[256], commandCodes[256], distanceCodes[256];
};

ZDecodeStatus ZBrotliReadMetaBlockHeader(ZBrotliState* s);
ZDecodeStatus ZBrotliDecodeCommands(ZBrotliState* s);
ZDecodeStatus ZBrotliGrowOutput(ZBrotliState* s, int64_t n);
