// Open addressing with linear probing; stale slots act as tombstones and are
// reused, and a full index is rebuilt from the table by its owner.
#include "ZHpackIndex.h"

#include "ZAlloc.h"

#include <cstring>

namespace ZHpackIndexOps {

void Release(ZHpackIndex* index) {
    ZFree(index->slots);
    ZFree(index->copies);
    *index = ZHpackIndex();
}

// The slot count ends up a power of two, so a mask can wrap the probe, and is at least 4 * live
// below the cap: live 128 gives 512 slots and mask 511.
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
        // A key already present takes the new seq, so entries must be put oldest first for the
        // newest to win.
        if (s.key == key) {
            s.seq = seq;
            return true;
        }
        if (s.key == 0) {
            if (!reuse) {
                // Only taking an empty slot counts against the three-quarter limit: of 64 slots,
                // the 48th is granted and the 49th refused. The slots left empty are what ends the
                // probe loop.
                if (4 * (index->used + 1) > 3 * (index->mask + 1)) return false;
                index->used++;
                reuse = &s;
            }
            reuse->key = key;
            reuse->seq = seq;
            return true;
        }
        // A stale slot is only remembered here, since the same key may still sit further along;
        // taking it at once could store the key twice.
        if (!reuse && s.seq < oldest) reuse = &s;
    }
}

bool ResizeCopies(ZHpackIndex* index, uint32_t live) {
    uint32_t size = 16;
    while (size < live && size < (1u << 28))
        size *= 2;
    ZFree(index->copies);
    index->copies = nullptr;
    if (size < live) return false;
    index->copies =
        static_cast<ZHpackEntryCopy*>(ZMalloc(uint64_t(size) * sizeof(ZHpackEntryCopy)));
    index->copyMask = size - 1;
    return index->copies != nullptr;
}

void PutCopy(ZHpackIndex* index, uint64_t seq, const char* name, uint32_t nameLength,
             const char* value, uint32_t valueLength) {
    ZHpackEntryCopy& c = index->copies[seq & index->copyMask];
    if (uint64_t(nameLength) + valueLength > sizeof(c.bytes)) {
        // The marker overwrites the length left by an older entry's copy, so EntryHasName reads
        // the entry itself.
        c.nameLength = kZHpackNoCopy;
        return;
    }
    c.nameLength = nameLength;
    c.valueLength = valueLength;
    memcpy(c.bytes, name, nameLength);
    memcpy(c.bytes + nameLength, value, valueLength);
}

} // namespace ZHpackIndexOps
