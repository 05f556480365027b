// RFC 6386's inverse Walsh-Hadamard transform and inverse DCT.
#include "ZVp8Blocks.h"

namespace {

// Turns 4x4 coefficient blocks into 16-bit values in two passes, columns into a 32-bit scratch
// array, then rows, where the final rounding shift by 3 happens. The multipliers are scaled by
// 65536.
constexpr int32_t kCosPi8Sqrt2Minus1 = 20091;
constexpr int32_t kSinPi8Sqrt2 = 35468;

// 64-bit products: damaged data can give first-pass values whose products
// pass 32 bits.
int32_t MulCos(int32_t v) {
    // Adding v supplies the whole part left out of the constant. The shift rounds down: 100 gives
    // 130, but -100 gives -131.
    return v + int32_t((int64_t(v) * kCosPi8Sqrt2Minus1) >> 16);
}

int32_t MulSin(int32_t v) {
    return int32_t((int64_t(v) * kSinPi8Sqrt2) >> 16);
}

} // namespace

void ZVp8InverseWht(const int16_t in[16], int16_t dc[16]) {
    int32_t t[16];
    for (int32_t i = 0; i < 4; i++) {
        int32_t a = in[i] + in[12 + i], b = in[4 + i] + in[8 + i];
        int32_t c = in[4 + i] - in[8 + i], d = in[i] - in[12 + i];
        t[i] = a + b;
        t[4 + i] = c + d;
        t[8 + i] = a - b;
        t[12 + i] = d - c;
    }
    for (int32_t i = 0; i < 4; i++) {
        const int32_t* r = t + 4 * i;
        int32_t a = r[0] + r[3], b = r[1] + r[2], c = r[1] - r[2], d = r[0] - r[3];
        // Rounds with 3, not the DCT's 4: a lone in[0] of 12 gives 15 >> 3 = 1 in all 16 places,
        // where 4 would give 2.
        dc[4 * i] = int16_t((a + b + 3) >> 3);
        dc[4 * i + 1] = int16_t((c + d + 3) >> 3);
        dc[4 * i + 2] = int16_t((a - b + 3) >> 3);
        dc[4 * i + 3] = int16_t((d - c + 3) >> 3);
    }
}

void ZVp8InverseDct(const int16_t in[16], int16_t residual[16]) {
    int32_t t[16];
    // Columns must go first: the products round down, so swapping the passes can change low bits.
    for (int32_t i = 0; i < 4; i++) {
        int32_t a = in[i] + in[8 + i], b = in[i] - in[8 + i];
        int32_t c = MulSin(in[4 + i]) - MulCos(in[12 + i]);
        int32_t d = MulCos(in[4 + i]) + MulSin(in[12 + i]);
        t[i] = a + d;
        t[12 + i] = a - d;
        t[4 + i] = b + c;
        t[8 + i] = b - c;
    }
    // A lone in[0] of 20 makes every residual (20 + 4) >> 3 = 3, matching the shortcut in
    // ZVp8AddDcPair.
    for (int32_t i = 0; i < 4; i++) {
        const int32_t* r = t + 4 * i;
        int32_t a = r[0] + r[2], b = r[0] - r[2];
        int32_t c = MulSin(r[1]) - MulCos(r[3]);
        int32_t d = MulCos(r[1]) + MulSin(r[3]);
        residual[4 * i] = int16_t((a + d + 4) >> 3);
        residual[4 * i + 3] = int16_t((a - d + 4) >> 3);
        residual[4 * i + 1] = int16_t((b + c + 4) >> 3);
        residual[4 * i + 2] = int16_t((b - c + 4) >> 3);
    }
}
