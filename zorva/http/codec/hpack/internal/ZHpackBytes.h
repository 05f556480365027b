// Short byte compares for the encoder's lookups: names and values are
// mostly a few dozen octets, where a library call costs more than the
// compare itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "ZUnalignedLoad.h"

// True when the n octets at a and b are equal.
inline bool ZHpackSameBytes(const char* a, const char* b, uint32_t n) {
    if (n > 64) return memcmp(a, b, n) == 0;
    if (n >= 8) {
        for (uint32_t i = 0; i + 8 < n; i += 8)
            if (ZLoadUnaligned64(a + i) != ZLoadUnaligned64(b + i)) return false;
        return ZLoadUnaligned64(a + n - 8) == ZLoadUnaligned64(b + n - 8);
    }
    if (n >= 4)
        return ZLoadUnaligned32(a) == ZLoadUnaligned32(b) &&
               ZLoadUnaligned32(a + n - 4) == ZLoadUnaligned32(b + n - 4);
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}
