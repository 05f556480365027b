// The inverse ADST: the SINPI form for 4 points, butterfly stages between
// the input and output permutations for 8 and 16.
#include "ZAv1Transform1D.h"

namespace {

constexpr int64_t kSinpi19 = 1321;
constexpr int64_t kSinpi29 = 2482;
constexpr int64_t kSinpi39 = 3344;
constexpr int64_t kSinpi49 = 3803;

// The inputs are widened to 64 bits, so products and sums stay exact until the final rounding.
// x[3] can reuse s0 and s1 because 1321 + 2482 = 3803. An input of {4096, 0, 0, 0} gives 1321,
// 2482, 3344, 3803 when r leaves room.
void InverseAdst4(int32_t* T, int r) {
    int64_t t0 = T[0], t1 = T[1], t2 = T[2], t3 = T[3];
    int64_t s0 = kSinpi19 * t0 + kSinpi49 * t2 + kSinpi29 * t3;
    int64_t s1 = kSinpi29 * t0 - kSinpi19 * t2 - kSinpi49 * t3;
    int64_t s3 = kSinpi39 * t1;
    int64_t s2 = kSinpi39 * (t0 - t2 + t3);
    int64_t x[4] = {s0 + s3, s1 + s3, s2, s0 + s1 - s3};
    for (int i = 0; i < 4; i++)
        T[i] = ZAv1ClampBits((x[i] + 2048) >> 12, r);
}

void InverseAdst8(int32_t* T, int r) {
    ZAv1AdstInPermute(T, 3);
    for (int i = 0; i < 4; i++)
        ZAv1Butterfly(T, 2 * i, 2 * i + 1, 60 - 16 * i, true, r);
    for (int i = 0; i < 4; i++)
        ZAv1Hadamard(T, i, 4 + i, false, r);
    // The second pair is given as (7, 6), upper element first, with angle 16 against 48 for (4,
    // 5).
    for (int i = 0; i < 2; i++)
        ZAv1Butterfly(T, 4 + 3 * i, 5 + i, 48 - 32 * i, true, r);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            ZAv1Hadamard(T, 4 * j + i, 2 + 4 * j + i, false, r);
    for (int i = 0; i < 2; i++)
        ZAv1Butterfly(T, 2 + 4 * i, 3 + 4 * i, 32, true, r);
    ZAv1AdstOutPermute(T, 3);
}

void InverseAdst16(int32_t* T, int r) {
    ZAv1AdstInPermute(T, 4);
    for (int i = 0; i < 8; i++)
        ZAv1Butterfly(T, 2 * i, 2 * i + 1, 62 - 8 * i, true, r);
    for (int i = 0; i < 8; i++)
        ZAv1Hadamard(T, i, 8 + i, false, r);
    for (int i = 0; i < 2; i++) {
        ZAv1Butterfly(T, 8 + 2 * i, 9 + 2 * i, 56 - 32 * i, true, r);
        ZAv1Butterfly(T, 13 + 2 * i, 12 + 2 * i, 8 + 32 * i, true, r);
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 2; j++)
            ZAv1Hadamard(T, 8 * j + i, 4 + 8 * j + i, false, r);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            ZAv1Butterfly(T, 4 + 8 * j + 3 * i, 5 + 8 * j + i, 48 - 32 * i, true, r);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 4; j++)
            ZAv1Hadamard(T, 4 * j + i, 2 + 4 * j + i, false, r);
    for (int i = 0; i < 4; i++)
        ZAv1Butterfly(T, 2 + 4 * i, 3 + 4 * i, 32, true, r);
    ZAv1AdstOutPermute(T, 4);
}

} // namespace

void ZAv1AdstInPermute(int32_t* T, int n) {
    int32_t copy[16];
    int n0 = 1 << n;
    for (int i = 0; i < n0; i++)
        copy[i] = T[i];
    // Even elements take inputs from the end, odd ones from the start: for n = 3 the order is 7,
    // 0, 5, 2, 3, 4, 1, 6. The 16 entries of copy limit n to 4.
    for (int i = 0; i < n0; i++)
        T[i] = copy[(i & 1) ? i - 1 : n0 - i - 1];
}

void ZAv1AdstOutPermute(int32_t* T, int n) {
    int32_t copy[16];
    int n0 = 1 << n;
    for (int i = 0; i < n0; i++)
        copy[i] = T[i];
    for (int i = 0; i < n0; i++) {
        int a = (i >> 3) & 1;
        int b = ((i >> 2) & 1) ^ ((i >> 3) & 1);
        int c = ((i >> 1) & 1) ^ ((i >> 2) & 1);
        int d = (i & 1) ^ ((i >> 1) & 1);
        // idx is the Gray code i ^ (i >> 1) with its bits reversed; the shift drops the low bits
        // that smaller sizes leave zero. For n = 3 the outputs read elements 0, 4, 6, 2, 3, 7, 5,
        // 1, and the odd ones are negated.
        int idx = ((d << 3) | (c << 2) | (b << 1) | a) >> (4 - n);
        T[i] = (i & 1) ? -copy[idx] : copy[idx];
    }
}

void ZAv1InverseAdst(int32_t* T, int n, int r) {
    // An n outside 2 to 4 leaves T unchanged.
    if (n == 2) InverseAdst4(T, r);
    if (n == 3) InverseAdst8(T, r);
    if (n == 4) InverseAdst16(T, r);
}
