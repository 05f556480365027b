/*
 * Tests half-open address ranges as integers, because ordering pointers into different arrays is
 * unspecified in C++.
 */
#include "ZMemOverlap.h"

bool ZMemOverlaps(const void* a, int64_t aLength, const void* b, int64_t bLength) {
    if (a == nullptr || b == nullptr || aLength <= 0 || bLength <= 0) return false;
    uintptr_t pa = reinterpret_cast<uintptr_t>(a);
    uintptr_t pb = reinterpret_cast<uintptr_t>(b);
    // Bytes 0..15 and 16..31 only touch: 16 < 16 fails.
    return pa < pb + static_cast<uint64_t>(bLength) && pb < pa + static_cast<uint64_t>(aLength);
}

bool ZMemOverlapsElsewhere(const void* a, const void* b, int64_t length) {
    return a != b && ZMemOverlaps(a, length, b, length);
}
