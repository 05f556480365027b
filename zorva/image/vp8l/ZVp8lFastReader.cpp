/*
 * Reads bits and prefix symbols through a 64-bit window: StartAt takes over another reader's
 * position, Refill tops the window up, and the read functions consume from its low end.
 */
#include "ZVp8lFastReader.h"

#include "ZImageEndian.h"
#include "ZVp8lSlowSymbol.h"

void ZVp8lFastReader::StartAt(const ZBitReader& generic, const uint8_t* payload, int32_t size) {
    int64_t bit = generic.BitPosition();
    int64_t offset = bit >> 3, skip = bit & 7;
    if (offset >= size) offset = size, skip = 0;
    at = payload + offset;
    end = payload + size;
    window = 0;
    count = 0;
    error = generic.error;
    // Drops the bits of the first byte that were already read: bit position 13 gives offset 1 and
    // skip 5.
    ReadBits(int32_t(skip));
}

void ZVp8lFastReader::Refill() {
    while (count <= 56) {
        if (count <= 32 && end - at >= 4) {
            window |= uint64_t(ZImageLe32(at)) << count;
            at += 4;
            count += 32;
        } else if (at < end) {
            window |= uint64_t(*at++) << count;
            count += 8;
        } else {
            return;
        }
    }
}

int32_t ZVp8lReadSymbolFast(ZVp8lFastReader* r, const ZVp8lPrefixCode* code) {
    if (code->single) return code->singleSymbol;
    if (r->count < kZVp8lMaxCodeLength) r->Refill();
    uint32_t entry = code->table[r->window & 1023];
    if (!entry) return ZVp8lReadSymbolSlow(code, r);
    int32_t length = int32_t(entry >> 16);
    // Above its valid bits the window holds zeros, which can complete a match, so the length is
    // checked against the bits held.
    if (length > r->count) {
        r->error = 1;
        return -1;
    }
    r->window >>= length;
    r->count -= length;
    return int32_t(entry & 0xffff);
}

int32_t ZVp8lReadLz77ValueFast(ZVp8lFastReader* r, int32_t symbol) {
    if (symbol < 4) return symbol + 1;
    // Symbol 5 has one extra bit and a base of 3 << 1 = 6, so it gives 7 or 8.
    int32_t extra = (symbol - 2) >> 1;
    return ((2 + (symbol & 1)) << extra) + int32_t(r->ReadBits(extra)) + 1;
}
