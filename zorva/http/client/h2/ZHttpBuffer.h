// ZHttpBuffer: a growable byte buffer for what an HTTP/2 stream receives.
// Appending starts at 1024 bytes and doubles, taking the exact size once a
// doubling would pass 1 GiB; an append that would pass 2^31-1 bytes fails
// and leaves the buffer as it was. A plain record: Release frees it.
#pragma once

#include "ZBytes.h"

#include <cstdint>

struct ZHttpBuffer {
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;

    static bool Append(ZHttpBuffer* buffer, const void* bytes, int32_t count);
    static void Release(ZHttpBuffer* buffer);
    // The bytes as a new ZBytes (empty for none); false when out of memory.
    static bool Copy(const ZHttpBuffer* buffer, ZBytes* out);
};
