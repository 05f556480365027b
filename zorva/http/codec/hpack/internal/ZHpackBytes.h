// Short byte compares for the encoder's lookups: names and values are
// mostly a few dozen octets, where a library call costs more than the
// compare itself.
#pragma once

#include <cstdint>
#include <cstring>

inline uint64_t ZHpackLoad64(const char* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

inline uint32_t ZHpackLoad32(const char* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// True when the n octets at a and b are equal.
inline bool ZHpackSameBytes(const char* a, const char* b, uint32_t n) {
    if (n > 64) return memcmp(a, b, n) == 0;
    if (n >= 8) {
        for (uint32_t i = 0; i + 8 < n; i += 8)
            if (ZHpackLoad64(a + i) != ZHpackLoad64(b + i)) return false;
        return ZHpackLoad64(a + n - 8) == ZHpackLoad64(b + n - 8);
    }
    if (n >= 4)
        return ZHpackLoad32(a) == ZHpackLoad32(b) &&
               ZHpackLoad32(a + n - 4) == ZHpackLoad32(b + n - 4);
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}
