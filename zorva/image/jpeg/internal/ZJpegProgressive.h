// The pieces of progressive decoding: its Huffman table (an 8-bit lookup,
// longer codes bit by bit), symbol and bit reads on a ZBitStream, and the
// four kinds of block decoding. Coefficients are kept in zig-zag order.
#pragma once

#include "ZBitStream.h"
#include "ZJpegTables.h"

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

inline bool ZJpegDecodeSymbol(const ZJpegProgressiveHuffmanTable& table, ZBitStream& reader,
                              uint32_t* symbol) {
    if (reader.AtEnd()) return false;
    if (reader.Remaining() >= 8) {
        ZBitAccumulator acc;
        acc.Init(0, 8);
        reader.PeekBits(8, &acc);
        uint32_t next = acc.Value() & 255;
        if (table.lengths8[next]) {
            reader.Skip(table.lengths8[next]);
            *symbol = table.symbols8[next];
            return true;
        }
    }
    return ZJpegDecodeSymbolSlow(table, reader, symbol);
}

// n bits, most significant first; bits past the end count as 0.
inline uint32_t ZJpegReadBits(ZBitStream& reader, int32_t n) {
    if (n <= 0) return 0;
    if (n == 1) {
        uint32_t bit = 0;
        reader.ReadBit(&bit);
        return bit;
    }
    if (reader.Remaining() >= uint32_t(n) && n <= 16) {
        ZBitAccumulator acc;
        acc.Init(0, 0);
        reader.PeekBits(n, &acc);
        reader.Skip(uint32_t(n));
        return acc.Value();
    }
    uint32_t value = 0;
    for (int32_t i = 0; i < n; i++) {
        uint32_t bit = 0;
        reader.ReadBit(&bit);
        value = value << 1 | bit;
    }
    return value;
}
// For size 1..15 a value below 2^(size-1) becomes value - 2^size + 1; other
// sizes give the bits unchanged.
int32_t ZJpegExtend(uint32_t bits, int32_t size);

void ZJpegDecodeDcFirst(ZBitStream& reader, const ZJpegProgressiveHuffmanTable& dc, int16_t* block,
                        int32_t al, int32_t* predictor);
void ZJpegDecodeDcRefine(ZBitStream& reader, int16_t* block, int32_t al);
void ZJpegDecodeAcFirst(ZBitStream& reader, const ZJpegProgressiveHuffmanTable& ac, int16_t* block,
                        int32_t ss, int32_t se, int32_t al, int32_t* eobrun);
void ZJpegDecodeAcRefine(ZBitStream& reader, const ZJpegProgressiveHuffmanTable& ac, int16_t* block,
                         int32_t ss, int32_t se, int32_t al, int32_t* eobrun);
