#include "ZJpegProgressive.h"

#include <cstring>

namespace {

void Clear(ZJpegProgressiveHuffmanTable* t, uint8_t id) {
    uint8_t tableClass = t->tableClass;
    memset(t, 0, sizeof *t);
    t->tableClass = tableClass;
    t->id = id;
}

bool AssignCodes(ZJpegProgressiveHuffmanTable* t) {
    uint32_t code = 0;
    int32_t length = t->count > 0 ? t->entries[0].length : 0;
    for (int32_t i = 0; i < t->count; i++) {
        ZJpegProgressiveHuffmanTable::Entry& e = t->entries[i];
        if (e.length < length) return false;
        code <<= (e.length - length);
        length = e.length;
        if (code >= (1u << length)) return false;
        e.code = uint16_t(code++);
    }
    return true;
}

void FillLookups(ZJpegProgressiveHuffmanTable* t) {
    for (int32_t i = 0; i < t->count; i++) {
        const ZJpegProgressiveHuffmanTable::Entry& e = t->entries[i];
        if (t->firstIndex[e.length] == 0) {
            t->firstIndex[e.length] = i + 1;
            t->firstCode[e.length] = e.code;
        }
        t->lastCode[e.length] = e.code;
        if (e.length > 8) continue;
        int32_t shift = 8 - e.length;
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
        if (code < t.firstCode[length] || code > t.lastCode[length]) continue;
        int32_t index = int32_t(code - t.firstCode[length]) + t.firstIndex[length];
        if (index <= 0 || index > t.count) return false;
        *symbol = t.entries[index - 1].symbol;
        return true;
    }
    return false;
}

int32_t ZJpegExtend(uint32_t bits, int32_t size) {
    static const int32_t kThreshold[16] = {0,   1,   2,   4,    8,    16,   32,   64,
                                           128, 256, 512, 1024, 2048, 4096, 8192, 16384};
    static const int32_t kOffset[16] = {0,    -1,   -3,    -7,    -15,   -31,   -63,    -127,
                                        -255, -511, -1023, -2047, -4095, -8191, -16383, -32767};
    if (size < 1 || size > 15) return int32_t(bits);
    return int32_t(bits) < kThreshold[size] ? int32_t(bits) + kOffset[size] : int32_t(bits);
}
