/*
 * Turns the code counts and symbols of a Huffman table into decoding lookups, and reads symbols
 * and plain bits from a ZBitStream. A build clears the table, lists the entries, numbers the
 * codes, and only then fills the lookups and sets valid, which the scan header check relies on.
 * Decoding tries an 8-bit lookup first and falls back to a walk bit by bit.
 */
#include "ZJpegProgressive.h"

#include <cstring>

namespace {

void Clear(ZJpegProgressiveHuffmanTable* t, uint8_t id) {
    // The class survives the wipe because ReadHuffmanSegment sets it before the build.
    uint8_t tableClass = t->tableClass;
    memset(t, 0, sizeof *t);
    t->tableClass = tableClass;
    t->id = id;
}

// Canonical numbering: each code is the previous one plus 1, shifted left by the growth in length.
// Lengths 2, 2, 3 give 00, 01, 100.
bool AssignCodes(ZJpegProgressiveHuffmanTable* t) {
    uint32_t code = 0;
    int32_t length = t->count > 0 ? t->entries[0].length : 0;
    for (int32_t i = 0; i < t->count; i++) {
        ZJpegProgressiveHuffmanTable::Entry& e = t->entries[i];
        // A symbol listed twice carries its last length in both entries, so lengths can fall here;
        // such a table is refused.
        if (e.length < length) return false;
        code <<= (e.length - length);
        length = e.length;
        // The code must fit its length: a third code of length 1 would be 2, which needs two bits.
        if (code >= (1u << length)) return false;
        e.code = uint16_t(code++);
    }
    return true;
}

void FillLookups(ZJpegProgressiveHuffmanTable* t) {
    for (int32_t i = 0; i < t->count; i++) {
        const ZJpegProgressiveHuffmanTable::Entry& e = t->entries[i];
        // Indices are stored from 1, so 0 means that no code has this length.
        if (t->firstIndex[e.length] == 0) {
            t->firstIndex[e.length] = i + 1;
            t->firstCode[e.length] = e.code;
        }
        t->lastCode[e.length] = e.code;
        if (e.length > 8) continue;
        int32_t shift = 8 - e.length;
        // Every byte that starts with the code maps to it: the 3-bit code 101 fills 160 to 191.
        for (int32_t j = 0; j < (1 << shift); j++) {
            t->lengths8[(e.code << shift) + j] = e.length;
            t->symbols8[(e.code << shift) + j] = e.symbol;
        }
    }
}

} // namespace

void ZJpegBuildProgressiveHuffmanTable(ZJpegProgressiveHuffmanTable* t, uint8_t id,
                                       const uint8_t* counts, int32_t countBytes,
                                       const uint8_t* symbols, int32_t symbolBytes) {
    // Clearing first leaves a refused table invalid instead of keeping its former contents.
    Clear(t, id);
    if (!counts || countBytes < 16) return;
    int32_t total = 0;
    for (int32_t l = 0; l < 16; l++)
        total += counts[l];
    if (total > 256 || symbolBytes < total || (total > 0 && !symbols)) return;
    uint8_t lengthOf[256] = {};
    for (int32_t l = 1, i = 0; l <= 16; l++)
        for (int32_t n = 0; n < counts[l - 1]; n++, i++)
            lengthOf[symbols[i]] = uint8_t(l);
    for (int32_t i = 0; i < total; i++)
        t->entries[i] = {symbols[i], lengthOf[symbols[i]], 0};
    t->count = total;
    if (!AssignCodes(t)) {
        Clear(t, id);
        return;
    }
    FillLookups(t);
    t->valid = true;
}

bool ZJpegDecodeSymbolSlow(const ZJpegProgressiveHuffmanTable& t, ZBitStream& reader,
                           uint32_t* symbol) {
    uint32_t code = 0;
    for (int32_t length = 1; length <= 16; length++) {
        uint32_t bit;
        if (!reader.ReadBit(&bit)) return false;
        code = code << 1 | bit;
        if (t.firstIndex[length] == 0) continue;
        // Codes of one length are consecutive, so a range test finds a match and the distance from
        // the first code gives the entry.
        if (code < t.firstCode[length] || code > t.lastCode[length]) continue;
        int32_t index = int32_t(code - t.firstCode[length]) + t.firstIndex[length];
        if (index <= 0 || index > t.count) return false;
        *symbol = t.entries[index - 1].symbol;
        return true;
    }
    return false;
}

bool ZJpegDecodeSymbolAnyMode(const ZJpegProgressiveHuffmanTable& table, ZBitStream& reader,
                              uint32_t* symbol) {
    if (reader.Remaining() >= 8) {
        ZBitAccumulator acc;
        acc.Init(0, 8);
        reader.PeekBits(8, &acc);
        uint32_t next = acc.Value() & 255;
        // Length 0 marks a code longer than 8 bits or an unassigned one. Nothing has been skipped
        // yet, so the slow walk starts at the same bit.
        if (table.lengths8[next]) {
            reader.Skip(table.lengths8[next]);
            *symbol = table.symbols8[next];
            return true;
        }
    }
    return ZJpegDecodeSymbolSlow(table, reader, symbol);
}

uint32_t ZJpegReadBitsAnyMode(ZBitStream& reader, int32_t n) {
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
