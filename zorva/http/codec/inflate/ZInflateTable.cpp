#include "ZInflateTable.h"

#include <cstring>

namespace {

uint32_t Reverse(uint32_t code, int32_t length) {
    uint32_t r = 0;
    for (int32_t i = 0; i < length; i++) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

void FillFast(ZInflateTable* t) {
    memset(t->fast, 0, sizeof(t->fast));
    for (int32_t len = 1; len <= kZInflateFastBits && len <= t->maxLength; len++) {
        for (int32_t i = 0; i < t->count[len]; i++) {
            uint32_t entry = uint32_t(t->symbols[t->index[len] + i]) | uint32_t(len) << 10;
            uint32_t reversed = Reverse(uint32_t(t->first[len] + i), len);
            for (uint32_t at = reversed; at < (1u << kZInflateFastBits); at += 1u << len)
                t->fast[at] = uint16_t(entry);
        }
    }
}

ZInflateTable BuildFixed(bool literals) {
    uint8_t lengths[288];
    int32_t n = literals ? 288 : 32;
    for (int32_t i = 0; i < n; i++)
        lengths[i] = literals ? (i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8) : 5;
    ZInflateTable t;
    ZInflateBuildTable(&t, lengths, n);
    return t;
}

} // namespace

bool ZInflateBuildTable(ZInflateTable* t, const uint8_t* lengths, int32_t count) {
    if (count < 1 || count > kZInflateMaxSymbols) return false;
    memset(t->count, 0, sizeof(t->count));
    for (int32_t i = 0; i < count; i++) {
        if (lengths[i] > 15) return false;
        t->count[lengths[i]]++;
    }
    t->count[0] = 0;
    t->maxLength = 0;
    int32_t code = 0, next = 0;
    t->first[0] = 0;
    t->index[0] = 0;
    for (int32_t len = 1; len < 16; len++) {
        if (len > 1) code = (code + t->count[len - 1]) * 2;
        t->first[len] = code;
        t->index[len] = next;
        next += t->count[len];
        if (t->count[len] == 0) continue;
        if (code + t->count[len] - 1 >= (1 << len)) return false; // over-subscribed
        t->maxLength = len;
    }
    int32_t fill[16];
    memcpy(fill, t->index, sizeof(fill));
    for (int32_t sym = 0; sym < count; sym++)
        if (lengths[sym] != 0) t->symbols[fill[lengths[sym]]++] = uint16_t(sym);
    FillFast(t);
    return true;
}

int32_t ZInflateDecodeLong(const ZInflateTable* t, uint64_t bits, int32_t available,
                           int32_t* length) {
    int32_t code = 0;
    int32_t last = t->maxLength < available ? t->maxLength : available;
    for (int32_t len = 1; len <= last; len++) {
        code |= int32_t(bits & 1);
        bits >>= 1;
        int32_t offset = code - t->first[len];
        if (offset >= 0 && offset < t->count[len]) {
            *length = len;
            return t->symbols[t->index[len] + offset];
        }
        code <<= 1;
    }
    return -1;
}

const ZInflateTable* ZInflateFixedLiterals() {
    static const ZInflateTable table = BuildFixed(true);
    return &table;
}

const ZInflateTable* ZInflateFixedDistances() {
    static const ZInflateTable table = BuildFixed(false);
    return &table;
}
