/*
 * Builds Huffman decoding tables from JPEG code counts and symbols, and decodes the codes that
 * need a bit-by-bit walk. Codes of up to 10 bits are answered by a lookup on the next 10 bits;
 * maxCode and offset serve every length. The fast AC table is derived from a finished lookup and
 * joins a code with its value bits.
 */
#include "ZJpegHuffman.h"

#include <cstring>

bool ZJpegBuildHuffmanTable(ZJpegHuffmanTable* t, const uint8_t counts[16], const uint8_t* symbols,
                            int32_t symbolCount) {
    memset(t->lookup, 0, sizeof t->lookup);
    for (int32_t l = 0; l <= 16; l++) {
        // No code is below 0, so -1 makes an unused length never match.
        t->maxCode[l] = -1;
        t->offset[l] = 0;
    }
    t->count = 0;
    t->valid = false;
    if (symbolCount < 0 || symbolCount > 256) return false;
    bool seen[256] = {};
    for (int32_t i = 0; i < symbolCount; i++) {
        if (seen[symbols[i]]) return false;
        seen[symbols[i]] = true;
    }
    memcpy(t->symbols, symbols, size_t(symbolCount));
    t->count = symbolCount;
    int32_t code = 0, index = 0;
    for (int32_t length = 1; length <= 16; length++, code <<= 1) {
        int32_t n = counts[length - 1];
        if (n == 0) continue;
        if (code + n > (1 << length) || index + n > symbolCount) return false;
        // Maps a code to its symbol index: two 2-bit codes make the 3-bit codes start at 4 with
        // index 2, so offset[3] = 2.
        t->offset[length] = code - index;
        for (int32_t i = 0; i < n; i++, code++, index++) {
            if (length > 10) continue;
            int32_t shift = 10 - length;
            uint16_t entry = uint16_t(length << 8 | symbols[index]);
            // Every 10-bit window that begins with the code gets the entry: a 2-bit code fills 256
            // slots.
            for (int32_t j = 0; j < (1 << shift); j++)
                t->lookup[(code << shift) + j] = entry;
        }
        t->maxCode[length] = code - 1;
    }
    t->valid = index == symbolCount;
    return t->valid;
}

void ZJpegBuildFastAc(const ZJpegHuffmanTable& table, ZJpegFastAc* fast) {
    for (int32_t i = 0; i < 1024; i++) {
        uint32_t entry = table.lookup[i];
        int32_t length = int32_t(entry >> 8), run = int32_t(entry >> 4 & 15);
        int32_t size = int32_t(entry & 15);
        fast->entry[i] = 0;
        // Zero sends the caller elsewhere: no short code, no value bits, or code and value
        // together longer than 10 bits.
        if (entry == 0 || size == 0 || length + size > 10) continue;
        uint32_t value = (uint32_t(i) >> (10 - length - size)) & ((1u << size) - 1);
        int32_t v = ZJpegExtendValue(value, size);
        // Value in the high half, zero run in bits 8 to 11, bits to consume below: a 4-bit code
        // for symbol 0x12 stores run 1 and 6 bits.
        fast->entry[i] = int32_t(uint32_t(v) << 16) | run << 8 | (length + size);
    }
}

bool ZJpegBitReader::DecodeSlow(const ZJpegHuffmanTable& table, uint32_t* symbol) {
    int32_t code = 0;
    for (int32_t length = 1; length <= 16; length++) {
        if (held < 1) {
            Refill();
            if (held < 1) return false;
        }
        // Unread bits are kept at the top of the word, so bit 63 is the next one.
        code = code << 1 | int32_t(bits >> 63);
        bits <<= 1;
        held--;
        if (code <= table.maxCode[length]) {
            int32_t index = code - table.offset[length];
            if (index < 0 || index >= table.count) return false;
            *symbol = table.symbols[index];
            return true;
        }
    }
    return false;
}
