// The pieces of progressive decoding: its Huffman table (an 8-bit lookup,
// longer codes length by length), symbol and bit reads on a ZBitStream or
// on the decoders' buffered reader (the same rules: bits past the end read
// as 0), and the four kinds of block decoding. Coefficients are kept in
// zig-zag order.
#pragma once

#include "ZBitStream.h"
#include "ZJpegHuffman.h"
#include "ZJpegTables.h"

#include <emmintrin.h>

#include <cstdint>

struct ZJpegProgressiveHuffmanTable {
    struct Entry {
        uint8_t symbol;
        uint8_t length;
        uint16_t code;
    };
    uint8_t tableClass, id;
    Entry entries[256]; // in the file's symbol order
    int32_t count;
    uint16_t firstCode[17], lastCode[17];
    int32_t firstIndex[17]; // 1-based; 0: no codes of that length
    uint8_t lengths8[256];  // by the next 8 bits; 0: the code is longer
    uint8_t symbols8[256];
    bool valid;
};

struct ZJpegFrame;
struct ZJpegIntervals;

// Everything a progressive decode keeps across its scans.
struct ZJpegProgressiveState {
    ZJpegQuantTables quant;
    ZJpegProgressiveHuffmanTable dc[4], ac[4];
    int16_t* coefficients[4]; // per component, 64 per block in zig-zag order
    int32_t restartInterval;  // from the latest DRI
};

struct ZJpegScanHeader {
    int32_t count;
    int32_t comp[4]; // frame component index of each scan component
    uint8_t td[4], ta[4];
    int32_t ss, se, ah, al;
};

// Ns within the frame, known component ids, table numbers up to 3, a valid
// spectral band (DC scans alone, AC scans of one component), Ah and Al up
// to 13, and a valid DC table for DC scans and AC table for AC bands.
bool ZJpegReadScanHeader(const ZBytes& payload, const ZJpegFrame& frame,
                         const ZJpegProgressiveState& state, ZJpegScanHeader* scan);
// Decodes the scan's units into the coefficient buffers; damaged data ends
// a block or an interval early, never the decode.
void ZJpegDecodeScan(const ZJpegFrame& frame, ZJpegProgressiveState& state,
                     const ZJpegScanHeader& scan, const ZJpegIntervals& intervals);

// Fewer than 16 counts, more than 256 symbols or fewer symbol bytes than the
// counts add up to give an empty, invalid table; so does a code that
// reaches 2^length or a length below the one before it. A value listed twice
// takes the later length.
void ZJpegBuildProgressiveHuffmanTable(ZJpegProgressiveHuffmanTable* table, uint8_t id,
                                       const uint8_t* counts, int32_t countBytes,
                                       const uint8_t* symbols, int32_t symbolBytes);
// Codes longer than 8 bits, or fewer than 8 bits left: bit by bit.
bool ZJpegDecodeSymbolSlow(const ZJpegProgressiveHuffmanTable& table, ZBitStream& reader,
                           uint32_t* symbol);

// The symbol and bit reads in modes other than 0, bit by bit through the
// stream's own rules; no decoder reads them.
bool ZJpegDecodeSymbolAnyMode(const ZJpegProgressiveHuffmanTable& table, ZBitStream& reader,
                              uint32_t* symbol);
uint32_t ZJpegReadBitsAnyMode(ZBitStream& reader, int32_t n);

// A symbol from a reader that peeks 32 bits most significant first (0 past
// the end), tells how many of them are real and advances up to its end.
// One peek serves the 8-bit lookup and, for longer codes or the last few
// bits, the code length by length, with the bits used on the way consumed
// as reading them one by one would.
template <class Reader>
[[gnu::always_inline]] inline bool ZJpegProgressiveSymbol(const ZJpegProgressiveHuffmanTable& table,
                                                          Reader& reader, uint32_t* symbol) {
    if (reader.AtEnd()) return false;
    uint32_t window = reader.PeekMsb32();
    uint32_t left = reader.PeekedBits();
    if (left >= 8) {
        uint32_t next = window >> 24;
        if (table.lengths8[next]) {
            reader.Advance(table.lengths8[next]);
            *symbol = table.symbols8[next];
            return true;
        }
    }
    for (uint32_t length = 1; length <= 16; length++) {
        if (length > left) {
            reader.Advance(left); // ran out of bits on the way
            return false;
        }
        uint32_t code = window >> (32 - length);
        if (table.firstIndex[length] == 0) continue;
        if (code < table.firstCode[length] || code > table.lastCode[length]) continue;
        reader.Advance(length);
        int32_t index = int32_t(code - table.firstCode[length]) + table.firstIndex[length];
        if (index <= 0 || index > table.count) return false;
        *symbol = table.entries[index - 1].symbol;
        return true;
    }
    reader.Advance(16);
    return false;
}

// n (1..32) bits from such a reader; bits past the end count as 0.
template <class Reader>
[[gnu::always_inline]] inline uint32_t ZJpegProgressiveBits(Reader& reader, int32_t n) {
    uint32_t value = reader.PeekMsb32() >> (32 - n);
    reader.Advance(uint32_t(n));
    return value;
}

inline bool ZJpegDecodeSymbol(const ZJpegProgressiveHuffmanTable& table, ZBitStream& reader,
                              uint32_t* symbol) {
    if (!reader.MostSignificantFirst()) return ZJpegDecodeSymbolAnyMode(table, reader, symbol);
    return ZJpegProgressiveSymbol(table, reader, symbol);
}

// n bits, most significant first; bits past the end count as 0.
inline uint32_t ZJpegReadBits(ZBitStream& reader, int32_t n) {
    if (n <= 0) return 0;
    if (!reader.MostSignificantFirst() || n > 32) return ZJpegReadBitsAnyMode(reader, n);
    return ZJpegProgressiveBits(reader, n);
}

// For size 1..15 a value below 2^(size-1) becomes value - 2^size + 1; other
// sizes give the bits unchanged.
inline int32_t ZJpegExtend(uint32_t bits, int32_t size) {
    static constexpr int32_t kThreshold[16] = {0,   1,   2,   4,    8,    16,   32,   64,
                                               128, 256, 512, 1024, 2048, 4096, 8192, 16384};
    static constexpr int32_t kOffset[16] = {0,    -1,   -3,    -7,    -15,   -31,   -63,    -127,
                                            -255, -511, -1023, -2047, -4095, -8191, -16383, -32767};
    if (size < 1 || size > 15) return int32_t(bits);
    return int32_t(bits) < kThreshold[size] ? int32_t(bits) + kOffset[size] : int32_t(bits);
}

// Bit k set where block[k] is non-zero.
inline uint64_t ZJpegNonZeroMask(const int16_t block[64]) {
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    for (int32_t i = 0; i < 64; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        __m128i isZero = _mm_cmpeq_epi16(v, zero);
        uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(isZero, isZero))) & 255;
        mask |= uint64_t(~zeros & 255) << i;
    }
    return mask;
}

// The block decoders read one restart interval through the buffered reader.
void ZJpegDecodeDcFirst(ZJpegBitReader& reader, const ZJpegProgressiveHuffmanTable& dc,
                        int16_t* block, int32_t al, int32_t* predictor);
void ZJpegDecodeDcRefine(ZJpegBitReader& reader, int16_t* block, int32_t al);
void ZJpegDecodeAcFirst(ZJpegBitReader& reader, const ZJpegProgressiveHuffmanTable& ac,
                        int16_t* block, int32_t ss, int32_t se, int32_t al, int32_t* eobrun);
void ZJpegDecodeAcRefine(ZJpegBitReader& reader, const ZJpegProgressiveHuffmanTable& ac,
                         int16_t* block, int32_t ss, int32_t se, int32_t al, int32_t* eobrun);
