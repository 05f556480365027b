/*
 * Integer base-2 logarithms: the floor looks up the highest nonzero byte in a compile-time table,
 * the ceiling counts doublings.
 */
#include "ZAv1Math.h"

namespace {

struct Log2Table {
    uint8_t v[256];
    constexpr Log2Table() : v() {
        for (int i = 2; i < 256; i++)
            v[i] = uint8_t(v[i / 2] + 1);
    }
};
constexpr Log2Table kLog2;

} // namespace

int ZAv1FloorLog2(uint32_t x) {
    if (x >> 16) return x >> 24 ? 24 + kLog2.v[x >> 24] : 16 + kLog2.v[x >> 16];
    return x >> 8 ? 8 + kLog2.v[x >> 8] : kLog2.v[x];
}

int ZAv1CeilLog2(uint32_t x) {
    if (x < 2) return 0;
    int n = 0;
    // 64 bits let p reach 2^32 when x is above 2^31.
    for (uint64_t p = 1; p < x; p <<= 1)
        n++;
    return n;
}
