// Open addressing with linear probing; stale slots act as tombstones and are
// reused, and a full index is rebuilt from the table by its owner.
#include "ZHpackIndex.h"

#include "ZAlloc.h"
#include "ZHpackBytes.h"

#include <cstring>

namespace ZHpackIndexOps {

namespace {

uint64_t Load(const char* p) {
    return ZHpackLoad64(p);
}

} // namespace

// Up to 32 bytes are read whole; longer texts by six words spread over them.
// The index only narrows the search: a lookup still compares the strings and
// falls back to a scan, so texts that differ only between the words read
// cost time, never a wrong answer.
uint64_t HashBytes(const char* p, uint32_t n) {
    uint64_t a = n * 0x9E3779B97F4A7C15ull, b = 0, c = 0;
    if (n < 8) {
        uint64_t w = 0;
        if (n >= 4) {
            uint32_t lo, hi;
            memcpy(&lo, p, 4);
            memcpy(&hi, p + n - 4, 4);
            w = uint64_t(hi) << 32 | lo;
        } else if (n > 0) {
            w = uint64_t(uint8_t(p[0])) << 16 | uint64_t(uint8_t(p[n / 2])) << 8 |
                uint8_t(p[n - 1]);
        }
        a ^= w * 0xC2B2AE3D27D4EB4Full;
    } else if (n <= 16) {
        b = Load(p) * 0xC2B2AE3D27D4EB4Full;
        c = Load(p + n - 8) * 0x165667B19E3779F9ull;
    } else if (n <= 32) {
        b = (Load(p) + Load(p + 8)) * 0xC2B2AE3D27D4EB4Full;
        c = (Load(p + n - 16) ^ Load(p + n - 8)) * 0x165667B19E3779F9ull;
    } else {
        b = (Load(p) + Load(p + 8) * 3) * 0xC2B2AE3D27D4EB4Full;
        c = (Load(p + n / 2 - 8) + Load(p + n / 2) * 5) * 0x165667B19E3779F9ull;
        a ^= (Load(p + n - 16) + Load(p + n - 8) * 7) * 0x27D4EB2F165667C5ull;
    }
    uint64_t h = a ^ (b + (c << 17 | c >> 47));
    h ^= h >> 31;
    h *= 0x9FB21C651E98DF25ull;
    return h ^ (h >> 29);
}

void Release(ZHpackIndex* index) {
    ZFree(index->slots);
    *index = ZHpackIndex();
}

bool Reset(ZHpackIndex* index, uint32_t live) {
    uint32_t size = 64;
    while (size < 4 * live && size < (1u << 28))
        size *= 2;
    if (size - 1 != index->mask || !index->slots) {
        auto* slots =
            static_cast<ZHpackIndexSlot*>(ZCalloc(int32_t(size), sizeof(ZHpackIndexSlot)));
        if (!slots) return false;
        ZFree(index->slots);
        index->slots = slots;
        index->mask = size - 1;
    } else {
        memset(index->slots, 0, sizeof(ZHpackIndexSlot) * size);
    }
    index->used = 0;
    return true;
}

bool Put(ZHpackIndex* index, uint64_t key, uint64_t seq, uint64_t oldest) {
    if (!index->slots) return false;
    ZHpackIndexSlot* reuse = nullptr;
    for (uint32_t i = uint32_t(key) & index->mask;; i = (i + 1) & index->mask) {
        ZHpackIndexSlot& s = index->slots[i];
        if (s.key == key) {
            s.seq = seq;
            return true;
        }
        if (s.key == 0) {
            if (!reuse) {
                if (4 * (index->used + 1) > 3 * (index->mask + 1)) return false;
                index->used++;
                reuse = &s;
            }
            reuse->key = key;
            reuse->seq = seq;
            return true;
        }
        if (!reuse && s.seq < oldest) reuse = &s;
    }
}

uint64_t Find(const ZHpackIndex* index, uint64_t key, uint64_t oldest) {
    if (!index->slots) return UINT64_MAX;
    for (uint32_t i = uint32_t(key) & index->mask;; i = (i + 1) & index->mask) {
        const ZHpackIndexSlot& s = index->slots[i];
        if (s.key == key) return s.seq >= oldest ? s.seq : UINT64_MAX;
        if (s.key == 0) return UINT64_MAX;
    }
}

} // namespace ZHpackIndexOps
