/*
 * Allocates, counts and frees the text blocks, whatever unit they hold. One refCount serves blocks
 * with their own allocation and arena blocks alike; its kZStringInArena bit picks the way back in
 * ZStringBlockFree. The shared empty is const, so the counting functions step aside for it.
 */
#include "ZStringBlock.h"

#include "ZAlloc.h"
#include "ZStringArena.h"

const ZStringEmptyBlock ZStringSharedEmpty = {{-1, 0, 0}, {0, 0}};

ZStringHeader* ZStringBlockAlloc(int32_t capacity, int32_t unitSize, int32_t limit) {
    if (capacity < 0 || capacity > limit) return nullptr;
    uint64_t bytes = sizeof(ZStringHeader) + (uint64_t(capacity) + 1) * uint64_t(unitSize);
    ZStringHeader* h = static_cast<ZStringHeader*>(ZMalloc(bytes));
    if (!h) return nullptr;
    h->refCount = 1;
    h->length = 0;
    h->capacity = capacity;
    char* text = static_cast<char*>(ZStringTextOf(h));
    for (int32_t i = 0; i < unitSize; i++)
        text[i] = 0;
    return h;
}

int32_t ZStringBlockRefs(const ZStringHeader* h) {
    int32_t n = __atomic_load_n(&h->refCount, __ATOMIC_ACQUIRE);
    return n < 0 ? n : n & kZStringRefMask;
}

void ZStringBlockAddRef(ZStringHeader* h) {
    if (!ZStringIsSharedEmpty(h)) __atomic_fetch_add(&h->refCount, 1, __ATOMIC_RELAXED);
}

void ZStringBlockRelease(ZStringHeader* h) {
    if (ZStringIsSharedEmpty(h)) return;
    int32_t before = __atomic_fetch_sub(&h->refCount, 1, __ATOMIC_ACQ_REL);
    // The arena bit is masked off: the last release of an arena block sees 0x40000001, which
    // leaves 1.
    if ((before & kZStringRefMask) <= 1) ZStringBlockFree(h);
}

void ZStringBlockFree(ZStringHeader* h) {
    if (h->refCount & kZStringInArena)
        ZStringArenaRelease(h);
    else
        ZFree(h);
}

int32_t ZStringGrowCapacity(int32_t total, int32_t limit) {
    // Summed in 64 bits, so it cannot overflow: 100 gives 150, while 0x60000000 would pass the
    // limit and stays as it is.
    int64_t grown = int64_t(total) + total / 2;
    return grown <= limit ? int32_t(grown) : total;
}
