// An event waiting in a session's queue. Only the fields its kind fills are
// kept: the header array holds exactly headerCount fields, so DATA events
// cost no header storage.
#pragma once

#include "ZBytes.h"
#include "ZHttp2Header.h"

#include <cstdint>

struct ZHttp2QueuedEvent {
    ZHttp2QueuedEvent* next = nullptr;
    int32_t kind = 0;
    int32_t streamId = 0;
    ZBytes data;
    uint32_t headerCount = 0;
    ZHttp2Header* headers = nullptr; // ZMalloc'ed, headerCount entries
    bool endStream = false;
    int32_t value = 0;

    // Null when memory fails.
    static ZHttp2QueuedEvent* Create(int32_t kind, uint32_t streamId, int32_t value);
    // Takes over the first `count` fields (left cleared); false when memory fails.
    static bool TakeHeaders(ZHttp2QueuedEvent* event, ZHttp2Header* fields, uint32_t count);
    static void Destroy(ZHttp2QueuedEvent* event);
};
