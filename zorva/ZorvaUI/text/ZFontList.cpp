/*
 * Keeps the mapped fonts in one hand-managed array whose first gCount records are constructed and
 * whose remaining slots are raw memory. ZFontListAdd makes room, builds a record in the first raw
 * slot and counts it only once its file is mapped. Growing moves the records, so a ZFontListEntry
 * pointer is stale after an add that grows the array, while the mapped bytes stay where they are.
 */
#include "ZFontList.h"

#include "ZAlloc.h"

#include <new>

namespace {

ZFontListEntry* gEntries = nullptr;
int32_t gCount = 0;
int32_t gCapacity = 0;

bool Grow() {
    if (gCount < gCapacity) return true;
    // Capacity runs 8, 16, 32; on failure the old array is untouched.
    int32_t capacity = gCapacity ? gCapacity * 2 : 8;
    auto* grown =
        static_cast<ZFontListEntry*>(ZMalloc(uint64_t(capacity) * sizeof(ZFontListEntry)));
    if (!grown) return false;
    // A mapped file is not copyable: move each record by hand.
    for (int32_t i = 0; i < gCount; i++) {
        ZFontListEntry* e = new (&grown[i]) ZFontListEntry();
        ZFontListEntry& old = gEntries[i];
        e->name = static_cast<ZString&&>(old.name);
        e->file.fd = old.file.fd;
        e->file.view = old.file.view;
        e->file.size = old.file.size;
        e->file.ownsHandle = old.file.ownsHandle;
        e->data = old.data;
        e->size = old.size;
        // The new record now owns the mapping, so the old one must give it up before its
        // destructor runs.
        old.file.fd = -1;
        old.file.view = nullptr;
        old.file.ownsHandle = false;
        old.~ZFontListEntry();
    }
    ZFree(gEntries);
    gEntries = grown;
    gCapacity = capacity;
    return true;
}

} // namespace

ZFontListEntry* ZFontListEntries() {
    return gEntries;
}
int32_t ZFontListCount() {
    return gCount;
}

bool ZFontListAdd(const char* name, const char* path) {
    if (!Grow()) return false;
    ZFontListEntry* e = new (&gEntries[gCount]) ZFontListEntry();
    if (!e->file.Open(path)) {
        // gCount has not moved, so the next add reuses this slot.
        e->~ZFontListEntry();
        return false;
    }
    e->name.AssignCString(name);
    e->data = e->file.view;
    e->size = e->file.size;
    gCount++;
    return true;
}

void ZFreeFontList() {
    for (int32_t i = 0; i < gCount; i++) {
        gEntries[i].file.Close();
        gEntries[i].data = nullptr;
        gEntries[i].size = 0;
        gEntries[i].~ZFontListEntry();
    }
    ZFree(gEntries);
    gEntries = nullptr;
    gCount = gCapacity = 0;
}
