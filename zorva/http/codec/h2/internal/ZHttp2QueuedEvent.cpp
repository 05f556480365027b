// Queued event records: created and released through the allocator.
#include "ZHttp2QueuedEvent.h"

#include "ZAlloc.h"

#include <new>
#include <utility>

// Manages the memory of queued events, which hold their header fields in a separate array. Create
// places an event in raw allocator memory, TakeHeaders moves fields into an array of exact size,
// and Destroy undoes both.
ZHttp2QueuedEvent* ZHttp2QueuedEvent::Create(int32_t kind, uint32_t streamId, int32_t value) {
    void* memory = ZMalloc(sizeof(ZHttp2QueuedEvent));
    if (!memory) return nullptr;
    auto* e = new (memory) ZHttp2QueuedEvent();
    e->kind = kind;
    e->streamId = int32_t(streamId);
    e->value = value;
    return e;
}

// The event must not hold headers yet, because the pointer is overwritten. The allocation comes
// before any move, so a failure leaves the caller's fields intact.
bool ZHttp2QueuedEvent::TakeHeaders(ZHttp2QueuedEvent* e, ZHttp2Header* fields, uint32_t count) {
    if (count == 0) return true;
    auto* headers = static_cast<ZHttp2Header*>(ZMalloc(uint64_t(count) * sizeof(ZHttp2Header)));
    if (!headers) return false;
    for (uint32_t i = 0; i < count; i++) {
        new (&headers[i])
            ZHttp2Header{std::move(fields[i].name), std::move(fields[i].value), fields[i].flag};
        fields[i].flag = false;
    }
    e->headers = headers;
    e->headerCount = count;
    return true;
}

void ZHttp2QueuedEvent::Destroy(ZHttp2QueuedEvent* e) {
    if (!e) return;
    // Placement new built these, so their destructors must be run by hand before the memory is
    // freed.
    for (uint32_t i = 0; i < e->headerCount; i++)
        e->headers[i].~ZHttp2Header();
    ZFree(e->headers);
    e->~ZHttp2QueuedEvent();
    ZFree(e);
}
