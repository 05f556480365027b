// Loads of a word from any byte address, in the host's byte order; the
// compiler turns the copy into one move.
#pragma once

#include <cstdint>
#include <cstring>

inline uint64_t ZLoadUnaligned64(const void* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

inline uint32_t ZLoadUnaligned32(const void* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}
