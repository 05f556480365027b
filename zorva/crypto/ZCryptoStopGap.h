// Stand-ins for the shared wipe and constant-time helpers until those land
// on main; every use is switched over and this file removed then.
#pragma once

#include <cstdint>
#include <cstring>

namespace ZStopGap {

inline void SecureZero(void* p, uint64_t n) {
    if (!p) return;
    // Volatile stores have to be carried out, so the wipe survives even when the buffer is never
    // read again.
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    for (uint64_t i = 0; i < n; ++i)
        v[i] = 0;
}

// The empty asm claims to modify v, which keeps the optimiser from reasoning about the value and
// turning a caller's mask arithmetic into a branch.
[[gnu::noinline]] inline uint64_t Barrier64(uint64_t v) {
    asm volatile("" : "+r"(v));
    return v;
}

inline bool ConstTimeEqual(const void* a, const void* b, int32_t len) {
    if (len == 0) return true;
    if (len < 0 || !a || !b) return false;
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    uint32_t acc = 0;
    for (int32_t i = 0; i < len; ++i)
        acc |= uint32_t(x[i] ^ y[i]);
    // Only acc == 0 borrows: 0 - 1 sets all bits, so bit 8 is 1, while 1..255 becomes 0..254 with
    // bit 8 clear.
    return ((Barrier64(acc) - 1) >> 8) & 1;
}

inline int ConstTimeLess(const uint8_t* a, const uint8_t* b, int32_t len) {
    if (len <= 0 || !a || !b) return 0;
    uint32_t borrow = 0;
    // Subtracts as big-endian numbers, last byte first. For {1, 0} and {0, 255}, 0 - 255 borrows
    // 1, then 1 - 0 - 1 borrows nothing, so the result is 0.
    for (int32_t i = len - 1; i >= 0; --i)
        borrow = uint32_t(Barrier64(((uint32_t(a[i]) - b[i] - borrow) >> 8) & 1));
    return int(borrow);
}

inline void SelectBytes(uint8_t flag, const uint8_t* a, const uint8_t* b, uint8_t* out,
                        int32_t len) {
    if (!out || len <= 0) return;
    // Any nonzero flag gives the mask 0xff and picks a; zero gives 0 and picks b.
    const uint8_t m = uint8_t(Barrier64(0 - uint64_t(flag != 0)));
    for (int32_t i = 0; i < len; ++i)
        out[i] = uint8_t((a[i] & m) | (b[i] & ~m));
}

inline bool MemOverlaps(const void* a, int64_t alen, const void* b, int64_t blen) {
    if (!a || !b || alen <= 0 || blen <= 0) return false;
    const uintptr_t x = uintptr_t(a), y = uintptr_t(b);
    return x < y + uint64_t(blen) && y < x + uint64_t(alen);
}

} // namespace ZStopGap
