// Shared pieces of the Zstandard decoder: the bit readers, the decoding
// tables and the state of one call.
#pragma once

#include "ZDecodeOutput.h"
#include "ZDecodeStatus.h"

#include <cstdint>
#include <cstring>

constexpr int32_t kZZstdMaxFseLog = 9;
constexpr int32_t kZZstdMaxHuffmanBits = 11;

// One state of an FSE table: the symbol it emits, the bits read to leave it
// and the base of the next state.
struct ZZstdFseEntry {
    uint16_t baseline;
    uint8_t bits;
    uint8_t symbol;
};

struct ZZstdFseTable {
    ZZstdFseEntry entries[1 << kZZstdMaxFseLog];
    int32_t accuracyLog;
    bool valid;
};

// A sequence table state with its symbol turned into what the sequence
// loop needs: the value's base and its extra bits (for offsets the base is
// 1 << code and the extra bits the code).
struct ZZstdSequenceEntry {
    uint32_t base;
    uint16_t baseline;
    uint8_t bits;
    uint8_t extra;
};

struct ZZstdSequenceTable {
    ZZstdSequenceEntry entries[1 << kZZstdMaxFseLog];
    int32_t accuracyLog;
};

// One entry per value of the next max-bits stream bits.
struct ZZstdHuffmanEntry {
    uint8_t symbol;
    uint8_t length;
};

struct ZZstdHuffmanTable {
    ZZstdHuffmanEntry entries[1 << kZZstdMaxHuffmanBits];
    int32_t maxBits;
    bool valid;
};

// Forward reader over a byte range (frame and block headers, FSE
// distributions): an error flag instead of reading past the end.
struct ZZstdCursor {
    const uint8_t* data;
    int64_t remaining;
    int32_t bitOffset; // inside the current byte, for the distribution reader
    bool error;
};

// Up to 64 bits, least significant first, from the cursor's bit offset.
uint64_t ZZstdReadBits(ZZstdCursor* c, int32_t count);
// `count` bits at bit offset `at` of data (which holds `size` bytes); bits past
// the end read as 0.
uint64_t ZZstdPeekBits(const uint8_t* data, int64_t size, int64_t at, int32_t count);
// A byte-aligned slice of n bytes; null (and the error flag) when short.
const uint8_t* ZZstdTakeBytes(ZZstdCursor* c, int64_t n);
// Index of the highest set bit, -1 for 0.
inline int32_t ZZstdHighBit(uint64_t v) {
    return v ? 63 - __builtin_clzll(v) : -1;
}

// Backward bit reader of Huffman and sequence streams: the stream is read
// from its last byte towards its first, starting below the final marker bit.
struct ZZstdBackReader {
    const uint8_t* start;
    const uint8_t* at; // the 8 bytes loaded into container (or start)
    uint64_t container;
    int32_t consumed; // bits of container used, from the top
};

// False when the stream is empty or its last byte is 0.
bool ZZstdBackInit(ZZstdBackReader* r, const uint8_t* data, int64_t size);

// The next n (0..57) bits without using them; past the stream start reads 0s.
inline uint64_t ZZstdBackPeek(const ZZstdBackReader* r, int32_t n) {
    return ((r->container << (r->consumed & 63)) >> 1) >> ((63 - n) & 63);
}

inline uint64_t ZZstdBackRead(ZZstdBackReader* r, int32_t n) {
    uint64_t v = ZZstdBackPeek(r, n);
    r->consumed += n;
    return v;
}

// Refills the container from earlier bytes. False once more bits were used
// than the stream holds.
inline bool ZZstdBackReload(ZZstdBackReader* r) {
    // Away from the start every whole byte used is dropped, without a
    // branch on how many there are.
    if (r->at - r->start >= 8 && r->consumed <= 64) {
        r->at -= r->consumed >> 3;
        r->consumed &= 7;
        memcpy(&r->container, r->at, 8);
        return true;
    }
    if (r->consumed > 64) return false;
    int64_t back = r->consumed >> 3;
    if (back > r->at - r->start) back = r->at - r->start;
    if (back == 0) return true;
    r->at -= back;
    r->consumed -= int32_t(back * 8);
    memcpy(&r->container, r->at, 8);
    return true;
}

// Every bit used, none beyond.
inline bool ZZstdBackFinished(const ZZstdBackReader* r) {
    return r->at == r->start && r->consumed == 64;
}

// --- Tables
// Reads a distribution (accuracy log at most maxLog, symbols at most
// maxSymbol) and builds its table.
bool ZZstdReadFseTable(ZZstdCursor* c, int32_t maxLog, int32_t maxSymbol, ZZstdFseTable* t);
bool ZZstdBuildFseTable(const int16_t* probabilities, int32_t symbols, int32_t accuracyLog,
                        ZZstdFseTable* t);
void ZZstdBuildRleTable(uint8_t symbol, ZZstdFseTable* t);

// Reads a Huffman tree description (weights, direct or FSE-compressed) and
// builds the literal table.
bool ZZstdReadHuffmanTree(ZZstdCursor* c, ZZstdHuffmanTable* t);
bool ZZstdDecodeHuffmanWeights(const uint8_t* data, int64_t size, uint8_t* weights, int32_t* count);
bool ZZstdWeightsToHuffmanTable(const uint8_t* weights, int32_t count, ZZstdHuffmanTable* t);
bool ZZstdBuildHuffmanTable(const uint8_t* lengths, int32_t symbols, int32_t maxBits,
                            ZZstdHuffmanTable* t);
// Decodes exactly `count` symbols from one stream, which they must use up.
bool ZZstdDecodeHuffmanStream(const ZZstdHuffmanTable* t, const uint8_t* data, int64_t size,
                              uint8_t* out, int64_t count);
// Four streams after a 6-byte jump table; each of the first three holds
// (count + 3) / 4 symbols, the last the rest.
bool ZZstdDecodeHuffmanStreams4(const ZZstdHuffmanTable* t, const uint8_t* data, int64_t size,
                                uint8_t* out, int64_t count);

// --- XXH64 over pieces (the content checksum follows the blocks as they come).
struct ZXxh64State {
    uint64_t v[4];
    uint64_t seed, total;
    uint8_t buffer[32];
    int32_t buffered;
};
void ZXxh64Begin(ZXxh64State* st, uint64_t seed);
void ZXxh64Update(ZXxh64State* st, const uint8_t* data, int64_t length);
uint64_t ZXxh64Digest(const ZXxh64State* st);

// --- Decoding state of one call
struct ZZstdState {
    ZDecodeOutput out;
    int64_t frameStart; // output size when the frame began
    int64_t windowSize;
    int64_t contentSize; // -1 when the frame does not say
    bool checksum;
    ZXxh64State hash; // of the frame's output so far, when checked
    int64_t hashed;   // output size the hash covers
    int64_t repeat[3];
    ZZstdFseTable literalLengths, offsets, matchLengths;
    // The same tables as the sequence loop reads them.
    ZZstdSequenceTable literalLengthCodes, offsetCodes, matchLengthCodes;
    ZZstdHuffmanTable huffman;
    uint8_t* literals; // scratch for decoded literals
    int64_t literalsCapacity;
};

// The literals section at the cursor: *literals points at the block's
// literals (in the input or in s->literals), *count is their number.
ZDecodeStatus ZZstdDecodeLiterals(ZZstdState* s, ZZstdCursor* c, const uint8_t** literals,
                                  int64_t* count);
// The sequences section (the whole cursor) executed into the output.
ZDecodeStatus ZZstdDecodeSequences(ZZstdState* s, ZZstdCursor* c, const uint8_t* literals,
                                   int64_t count);
// Builds (or, in repeat mode, keeps) the table of one kind: 0 literal
// lengths, 1 offsets, 2 match lengths.
bool ZZstdBuildSequenceTable(ZZstdCursor* c, int32_t mode, int32_t kind, ZZstdFseTable* t,
                             ZZstdSequenceTable* codes);

// Room for n more output bytes.
ZDecodeStatus ZZstdGrowOutput(ZZstdState* s, int64_t n);

// Literal-length and match-length codes: baseline and extra bits.
extern const uint32_t kZZstdLiteralLengthBase[36];
extern const uint8_t kZZstdLiteralLengthBits[36];
extern const uint32_t kZZstdMatchLengthBase[53];
extern const uint8_t kZZstdMatchLengthBits[53];
