#include "ZAllocatorSlot.h"

#include "ZAlloc.h"
#include "ZHeapAllocator.h"
#include "ZSizeClassAllocator.h"

#include <new>

ZAllocatorSlot gZAllocatorSlots[kZAllocatorSlotCount];

namespace {

// Raw storage, never destroyed: threads still running at exit keep using slot 0.
alignas(ZHeapAllocator) unsigned char gSlot0Storage[sizeof(ZHeapAllocator)];

void Store(uint32_t slot, ZAllocator* a) {
    gZAllocatorSlots[slot].allocator.store(a, std::memory_order_release);
}

template <class T>
T* NewFromSlot0() {
    void* room = ZMalloc(sizeof(T));
    return room ? new (room) T() : nullptr;
}

} // namespace

void ZAllocatorSlot::ClearAll() {
    for (uint32_t i = 0; i < kZAllocatorSlotCount; i++)
        Store(i, nullptr);
}

void ZAllocatorSlot::BuildAll() {
    if (Get(0) && Get(2)) return;
    auto* heap = new (gSlot0Storage) ZHeapAllocator();
    heap->Create(0, 0, 0);
    Store(0, heap);

    // These come from slot 0: the starting thread's flag keeps ZMalloc from
    // starting the runtime again.
    ZHeapAllocator* second = NewFromSlot0<ZHeapAllocator>();
    if (second) second->Create(0, 4096, 0);
    Store(1, second);

    ZSizeClassAllocator* classes = NewFromSlot0<ZSizeClassAllocator>();
    if (classes) classes->SetParent(heap);
    Store(2, classes);
}
