// Integer helpers of the AV1 decoder, with the standard's names.
#pragma once

#include <cstdint>

// FloorLog2 through a byte table applied to the highest non-zero byte; 0 for 0.
int ZAv1FloorLog2(uint32_t x);
// The smallest n with (1 << n) >= x; 0 for x < 2.
int ZAv1CeilLog2(uint32_t x);

inline int32_t ZAv1Clip3(int32_t low, int32_t high, int32_t x) {
    return x < low ? low : x > high ? high : x;
}
inline int32_t ZAv1Round2(int32_t x, int n) {
    return n == 0 ? x : (x + (1 << (n - 1))) >> n;
}
