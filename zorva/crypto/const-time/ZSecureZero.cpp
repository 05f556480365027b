/*
 * Zeroes through volatile pointers, so no store may be dropped: bytes up to an 8-byte boundary,
 * then 64-bit words, then the remaining bytes.
 */
#include "ZSecureZero.h"

void ZSecureZero(void* buffer, uint64_t size) {
    if (buffer == nullptr || size == 0) return;
    volatile uint8_t* p = static_cast<volatile uint8_t*>(buffer);
    while (size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
        *p++ = 0;
        --size;
    }
    volatile uint64_t* w = reinterpret_cast<volatile uint64_t*>(p);
    for (; size >= 8; size -= 8)
        *w++ = 0;
    p = reinterpret_cast<volatile uint8_t*>(w);
    while (size > 0) {
        *p++ = 0;
        --size;
    }
}
