// Huffman tables and the bit reader of the sequential decoder: a 10-bit
// lookup resolves most codes in one step, longer ones go bit by bit against
// the largest code of each length. The reader holds up to 64 bits and never
// invents bits past the end of its data: running out is a decode error.
// Progressive scans read through the same reader with their own end rule
// (PeekMsb32 and Advance: bits past the end read as 0).
#pragma once

#include <cstdint>
#include <cstring>

struct ZJpegHuffmanTable {
    uint16_t lookup[1024]; // (length << 8) | symbol by the next 10 bits; 0: longer
    int32_t maxCode[17];   // largest code of each length, -1 when none
    int32_t offset[17];    // code - offset = index into symbols
    uint8_t symbols[256];
    int32_t count;
    bool valid;
};

// Canonical codes from the 16 counts; invalid on more than 256 symbols, a
// value listed twice, an over-subscribed length, or counts that do not add
// up to symbolCount.
bool ZJpegBuildHuffmanTable(ZJpegHuffmanTable* table, const uint8_t counts[16],
                            const uint8_t* symbols, int32_t symbolCount);

// The AC symbols whose code and value bits together fit in the next 10 bits,
// resolved in one lookup: value << 16 | run << 8 | (code length + size), the
// value sign-extended; 0 for everything else (end of block, runs of 16,
// longer codes or values).
struct ZJpegFastAc {
    int32_t entry[1024];
};
void ZJpegBuildFastAc(const ZJpegHuffmanTable& table, ZJpegFastAc* fast);

struct ZJpegBitReader {
    const uint8_t* cursor;
    const uint8_t* end;
    uint64_t bits; // valid bits at the top
    int32_t held;

    void Start(const uint8_t* data, const uint8_t* stop) {
        cursor = data;
        end = stop;
        bits = 0;
        held = 0;
    }
    // Tops up when fewer than 16 bits are held: 4 bytes at a time while at
    // most 32 are held, then single bytes until more than 56.
    void Refill() {
        if (held >= 16) return;
        Fill();
    }
    // The same top-up whenever fewer than 32 bits are held: a symbol and its
    // value bits then need no further check on the way.
    void RefillForValue() {
        if (held < 32) Fill();
    }
    // With fewer than 32 bits held and 8 bytes left, one big-endian load
    // tops the accumulator up to 56..63 bits; false (nothing read) when
    // fewer bytes are left. The bits below `held` are then the stream's own
    // next bits, so a later load may OR them in again.
    bool RefillWord() {
        if (end - cursor < 8) return false;
        uint64_t word;
        memcpy(&word, cursor, 8);
        bits |= __builtin_bswap64(word) >> held;
        cursor += (63 - held) >> 3;
        held |= 56;
        return true;
    }
    void Fill() {
        while (held <= 32 && end - cursor >= 4) {
            uint64_t word = uint64_t(cursor[0]) << 24 | uint64_t(cursor[1]) << 16 |
                            uint64_t(cursor[2]) << 8 | cursor[3];
            bits |= word << (32 - held);
            held += 32;
            cursor += 4;
        }
        while (held <= 56 && cursor < end) {
            bits |= uint64_t(*cursor++) << (56 - held);
            held += 8;
        }
    }

    // The progressive end rule. Once the data is used up, the bits below
    // `held` are 0, so a peek past the end reads 0 bits.
    bool AtEnd() const { return held == 0 && cursor == end; }
    uint64_t Remaining() const { return uint64_t(end - cursor) * 8 + uint64_t(held); }
    // The next 32 bits, the first in bit 31.
    uint32_t PeekMsb32() {
        if (held < 32 && !RefillWord()) Fill();
        return uint32_t(bits >> 32);
    }
    // How many bits of the last peek are real, up to 32: fewer than 32
    // held after a peek means the data is used up.
    uint32_t PeekedBits() const { return held < 32 ? uint32_t(held) : 32; }
    // n (up to 32) bits on after a peek, stopping at the end.
    void Advance(uint32_t n) {
        n = n < uint32_t(held) ? n : uint32_t(held);
        bits <<= n;
        held -= int32_t(n);
    }

    // n (1..16) bits, most significant first; false when the data ends.
    bool Read(int32_t n, uint32_t* value) {
        if (held < n) {
            Refill();
            if (held < n) return false;
        }
        return ReadHeld(n, value);
    }
    bool ReadHeld(int32_t n, uint32_t* value) {
        if (held < n) return false;
        *value = uint32_t(bits >> (64 - n));
        bits <<= n;
        held -= n;
        return true;
    }

    // The next symbol of `table`; false on a code that matches nothing or
    // when the data ends.
    bool Decode(const ZJpegHuffmanTable& table, uint32_t* symbol) {
        Refill();
        return DecodeHeld(table, symbol);
    }
    // Decode without the top-up, for callers that just made one.
    bool DecodeHeld(const ZJpegHuffmanTable& table, uint32_t* symbol) {
        if (held >= 10) {
            uint32_t entry = table.lookup[bits >> 54];
            if (entry) {
                int32_t length = int32_t(entry >> 8);
                bits <<= length;
                held -= length;
                *symbol = entry & 255;
                return true;
            }
        }
        return DecodeSlow(table, symbol);
    }

    bool DecodeSlow(const ZJpegHuffmanTable& table, uint32_t* symbol);
    // A code of 11 to 16 bits when at least 16 are held and the lookup found
    // none: the same answer as going bit by bit.
    bool DecodeLong(const ZJpegHuffmanTable& table, uint32_t* symbol) {
        uint32_t peek = uint32_t(bits >> 48);
        for (int32_t length = 11; length <= 16; length++) {
            int32_t code = int32_t(peek >> (16 - length));
            if (code > table.maxCode[length]) continue;
            int32_t index = code - table.offset[length];
            if (index < 0 || index >= table.count) return false;
            bits <<= length;
            held -= length;
            *symbol = table.symbols[index];
            return true;
        }
        return false;
    }
};

// A value of s magnitude bits as T.81 extends it: below 2^(s-1) it is
// negative.
inline int32_t ZJpegExtendValue(uint32_t value, int32_t s) {
    return value < (1u << (s - 1)) ? int32_t(value) - (1 << s) + 1 : int32_t(value);
}
