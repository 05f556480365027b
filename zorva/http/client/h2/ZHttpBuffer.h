// ZHttpBuffer: a growable byte buffer for what an HTTP/2 stream receives.
// Appending starts at 1024 bytes and doubles, taking the exact size once a
// doubling would pass 1 GiB; an append that would pass 2^31-1 bytes fails
// and leaves the buffer as it was. The bytes live in a ZBytes block, so the
// finished body is handed over without a copy.
#pragma once

#include "ZBytes.h"

#include <cstdint>

struct ZHttpBuffer {
    ZBytes storage; // its size is the capacity
    int32_t length = 0;

    const uint8_t* Data() const { return storage.Data(); }
    static bool Append(ZHttpBuffer* buffer, const void* bytes, int32_t count);
    // The bytes (empty for none); the buffer is empty afterwards.
    static ZBytes Take(ZHttpBuffer* buffer);
};
