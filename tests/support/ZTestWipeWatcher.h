// An allocator for tests that look for secrets in freed memory: it serves
// from glibc and, before each free, searches the whole block for the
// markers it was given (key bytes, plaintext). ZSlotOverride binds the
// calling thread to it for one scope; blocks of other allocators freed
// meanwhile are glibc blocks too, so they are searched and freed the same
// way.
#pragma once

#include "ZAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

class ZTestWipeWatcher final : public ZAllocator {
public:
    static constexpr int kMaxMarkers = 32;

    // Bytes that must not be found in a freed block (copied; 8..64 bytes).
    void AddMarker(const void* bytes, size_t length) {
        if (m_markers < kMaxMarkers && length >= 8 && length <= 64) {
            memcpy(m_marker[m_markers], bytes, length);
            m_length[m_markers++] = length;
        }
    }
    void AddMarker(const char* text) { AddMarker(text, strlen(text)); }

    int seenOnFree = 0; // blocks freed with a marker in them
    int frees = 0;      // blocks freed in all
    int largeFrees = 0; // of them, blocks of at least 16 KiB

    void* Alloc(uint64_t size) override { return malloc(size ? size : 1); }
    void* Realloc(void* p, uint64_t size) override {
        if (p) Inspect(p);
        return realloc(p, size);
    }
    void* Calloc(int32_t count, uint64_t size) override { return CallocViaAlloc(count, size); }
    void Free(void* p) override {
        if (!p) return;
        Inspect(p);
        free(p);
    }

private:
    void Inspect(void* p) {
        size_t size = malloc_usable_size(p);
        frees++;
        if (size >= 16384) largeFrees++;
        for (int i = 0; i < m_markers; i++)
            if (memmem(p, size, m_marker[i], m_length[i])) {
                seenOnFree++;
                return;
            }
    }

    uint8_t m_marker[kMaxMarkers][64] = {};
    size_t m_length[kMaxMarkers] = {};
    int m_markers = 0;
};
