// Blocks owned by JSON values: string bytes, keys, element and entry arrays.
// Trees are parsed and freed in quick succession (index lines, command
// arguments), so each thread keeps the small blocks its trees give back, in
// lists by exact byte size, and hands them out again before asking ZMalloc.
// A list of size n holds only blocks of at least n bytes, so any ZMalloc
// block a value owns may be given back here. Kept blocks belong to the
// thread's allocator slot; they go back through that slot when the lists are
// full, when the thread moves to another slot and when the thread ends.
// A kept block is poisoned for the address checker except its link word:
// the leak checker does not follow pointers held in poisoned bytes.
#pragma once

#include "ZAlloc.h"
#include "ZThreadLocals.h"

#include <cstdint>
#include <sanitizer/asan_interface.h>

// A block of at least `size` bytes (size > 0) that ZFree may release; null
// when there is no memory.
inline void* ZJsonTakeBlock(uint64_t size);
// Takes back a block that holds at least `size` bytes; null is ignored.
inline void ZJsonGiveBlock(void* p, uint64_t size);
// Hands every block the calling thread keeps back to its allocator, for
// callers that must see nothing kept (fuzz targets checking for leaks).
void ZJsonReleaseKeptBlocks();

// The lists. Sizes below a pointer cannot carry the list link, so those
// blocks sit in short arrays instead.
struct ZJsonBlockShelf {
    static constexpr uint64_t kLargest = 512;
    static constexpr uint32_t kPerSize = 32;
    static constexpr uint64_t kLinked = sizeof(void*);
    static constexpr uint64_t kBytesKept = 64 * 1024;

    void* heads[kLargest + 1];
    void* small[kLinked][kPerSize];
    uint8_t counts[kLargest + 1];
    uint64_t kept; // bytes in all lists
};

// Per thread; plain data so the quick paths read it without a guard.
struct ZJsonThreadBlocks {
    ZJsonBlockShelf* shelf;
    uint32_t slot;
    bool closed; // the thread is ending: no new shelf
};

extern thread_local constinit ZJsonThreadBlocks gZJsonBlocks;

// The thread's shelf when it serves the thread's current slot, else null.
// A parse or a free asks once and hands the answer to the calls below; the
// slot does not change under them.
inline ZJsonBlockShelf* ZJsonCurrentShelf();
// ZJsonTakeBlock and ZJsonGiveBlock on a shelf got from ZJsonCurrentShelf.
inline void* ZJsonTakeKept(ZJsonBlockShelf* s, uint64_t size);
inline void ZJsonGiveKept(ZJsonBlockShelf* s, void* p, uint64_t size);

// The slow sides. Both first hand a shelf of another slot back to it; a
// take then goes to ZMalloc, a give makes the shelf or goes to ZFree.
void* ZJsonTakeBlockSlow(uint64_t size);
void ZJsonGiveBlockSlow(void* p, uint64_t size);

inline ZJsonBlockShelf* ZJsonCurrentShelf() {
    const ZJsonThreadBlocks& t = gZJsonBlocks;
    return t.slot == ZThreadLocals::Current().allocatorSlot ? t.shelf : nullptr;
}

inline void* ZJsonTakeKept(ZJsonBlockShelf* s, uint64_t size) {
    if (size - 1 >= ZJsonBlockShelf::kLargest || !s || !s->counts[size])
        return ZJsonTakeBlockSlow(size);
    s->kept -= size;
    uint8_t n = --s->counts[size];
    if (size < ZJsonBlockShelf::kLinked) {
        void* p = s->small[size][n];
        ASAN_UNPOISON_MEMORY_REGION(p, size);
        return p;
    }
    void* p = s->heads[size];
    s->heads[size] = *static_cast<void**>(p);
    ASAN_UNPOISON_MEMORY_REGION(p, size);
    return p;
}

inline void ZJsonGiveKept(ZJsonBlockShelf* s, void* p, uint64_t size) {
    if (!p || size - 1 >= ZJsonBlockShelf::kLargest || !s ||
        s->counts[size] >= ZJsonBlockShelf::kPerSize ||
        s->kept + size > ZJsonBlockShelf::kBytesKept) {
        ZJsonGiveBlockSlow(p, size);
        return;
    }
    s->kept += size;
    uint8_t n = s->counts[size]++;
    if (size < ZJsonBlockShelf::kLinked) {
        s->small[size][n] = p;
        ASAN_POISON_MEMORY_REGION(p, size);
        return;
    }
    *static_cast<void**>(p) = s->heads[size];
    s->heads[size] = p;
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + ZJsonBlockShelf::kLinked,
                              size - ZJsonBlockShelf::kLinked);
}

inline void* ZJsonTakeBlock(uint64_t size) {
    return ZJsonTakeKept(ZJsonCurrentShelf(), size);
}

inline void ZJsonGiveBlock(void* p, uint64_t size) {
    ZJsonGiveKept(ZJsonCurrentShelf(), p, size);
}
