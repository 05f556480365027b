#include "ZJsonBlocks.h"

#include "ZAllocatorSlot.h"

thread_local constinit ZJsonThreadBlocks gZJsonBlocks = {};

namespace {

// Hands every kept block and the shelf back to the slot they came from.
void Clear(ZJsonThreadBlocks& t) {
    ZJsonBlockShelf* s = t.shelf;
    if (!s) return;
    ZAllocator* a = ZAllocatorSlot::Get(t.slot);
    for (uint64_t size = 1; size <= ZJsonBlockShelf::kLargest; size++) {
        while (s->counts[size]) {
            uint8_t n = --s->counts[size];
            void* p = size < ZJsonBlockShelf::kLinked ? s->small[size][n] : s->heads[size];
            if (size >= ZJsonBlockShelf::kLinked) s->heads[size] = *static_cast<void**>(p);
            ASAN_UNPOISON_MEMORY_REGION(p, size);
            if (a) a->Free(p);
        }
    }
    if (a) a->Free(s);
    t.shelf = nullptr;
}

// Registered with the thread's exit on the first shelf, so threads that
// never parse pay nothing.
struct ShelfCloser {
    bool armed = false;
    ~ShelfCloser() {
        gZJsonBlocks.closed = true;
        Clear(gZJsonBlocks);
    }
};

thread_local ShelfCloser tCloser;

// The shelf for the thread's current slot, made on first use.
ZJsonBlockShelf* CurrentShelf(ZJsonThreadBlocks& t) {
    uint32_t slot = ZThreadLocals::Current().allocatorSlot;
    if (t.shelf && t.slot == slot) return t.shelf;
    Clear(t);
    if (t.closed) return nullptr;
    tCloser.armed = true; // the first use registers the exit hook
    t.shelf = static_cast<ZJsonBlockShelf*>(ZCalloc(1, sizeof(ZJsonBlockShelf)));
    t.slot = slot;
    return t.shelf;
}

} // namespace

void ZJsonReleaseKeptBlocks() {
    Clear(gZJsonBlocks);
}

void* ZJsonTakeBlockSlow(uint64_t size) {
    ZJsonThreadBlocks& t = gZJsonBlocks;
    if (t.shelf && t.slot != ZThreadLocals::Current().allocatorSlot) Clear(t);
    return ZMalloc(size);
}

void ZJsonGiveBlockSlow(void* p, uint64_t size) {
    ZJsonThreadBlocks& t = gZJsonBlocks;
    if (t.shelf && t.slot != ZThreadLocals::Current().allocatorSlot) Clear(t);
    if (!p) return;
    ZJsonBlockShelf* s = size - 1 < ZJsonBlockShelf::kLargest ? CurrentShelf(t) : nullptr;
    if (!s || s->counts[size] >= ZJsonBlockShelf::kPerSize ||
        s->kept + size > ZJsonBlockShelf::kBytesKept) {
        ZFree(p);
        return;
    }
    ZJsonGiveKept(s, p, size);
}
