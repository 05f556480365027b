// The inverse DCT: bit-reversal permutation, then butterfly and Hadamard
// stages in the standard's order. Stages gated on n only run for the sizes
// that have those outputs.
#include "ZAv1Transform1D.h"

namespace {

constexpr int Brev(int numBits, int x) {
    int t = 0;
    for (int i = 0; i < numBits; i++)
        t |= ((x >> i) & 1) << (numBits - 1 - i);
    return t;
}

template <int n>
void Permute(int32_t* T) {
    int32_t copy[64];
    int size = 1 << n;
    for (int i = 0; i < size; i++)
        copy[i] = T[i];
    for (int i = 0; i < size; i++)
        T[i] = copy[Brev(n, i)];
}

// Steps 2 to 11: the odd halves of the 64, 32 and 16-point stages.
template <int n>
void EarlyStages(int32_t* T, int r) {
    if constexpr (n == 6)
        for (int i = 0; i < 16; i++)
            ZAv1Butterfly(T, 32 + i, 63 - i, 63 - 4 * Brev(4, i), false, r);
    if constexpr (n >= 5)
        for (int i = 0; i < 8; i++)
            ZAv1Butterfly(T, 16 + i, 31 - i, 6 + (Brev(3, 7 - i) << 3), false, r);
    if constexpr (n == 6)
        for (int i = 0; i < 16; i++)
            ZAv1Hadamard(T, 32 + i * 2, 33 + i * 2, i & 1, r);
    if constexpr (n >= 4)
        for (int i = 0; i < 4; i++)
            ZAv1Butterfly(T, 8 + i, 15 - i, 12 + (Brev(2, 3 - i) << 4), false, r);
    if constexpr (n >= 5)
        for (int i = 0; i < 8; i++)
            ZAv1Hadamard(T, 16 + 2 * i, 17 + 2 * i, i & 1, r);
    if constexpr (n == 6)
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 2; j++)
                ZAv1Butterfly(T, 62 - i * 4 - j, 33 + i * 4 + j, 60 - 16 * Brev(2, i) + 64 * j,
                              true, r);
    if constexpr (n >= 3)
        for (int i = 0; i < 2; i++)
            ZAv1Butterfly(T, 4 + i, 7 - i, 56 - 32 * i, false, r);
    if constexpr (n >= 4)
        for (int i = 0; i < 4; i++)
            ZAv1Hadamard(T, 8 + 2 * i, 9 + 2 * i, i & 1, r);
    if constexpr (n >= 5)
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                ZAv1Butterfly(T, 30 - 4 * i - j, 17 + 4 * i + j, 24 + (j << 6) + ((1 - i) << 5),
                              true, r);
    if constexpr (n == 6)
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 2; j++)
                ZAv1Hadamard(T, 32 + i * 4 + j, 35 + i * 4 - j, i & 1, r);
}

// Steps 12 to 21.
template <int n>
void MiddleStages(int32_t* T, int r) {
    for (int i = 0; i < 2; i++)
        ZAv1Butterfly(T, 2 * i, 2 * i + 1, 32 + 16 * i, i == 0, r);
    if constexpr (n >= 3)
        for (int i = 0; i < 2; i++)
            ZAv1Hadamard(T, 4 + 2 * i, 5 + 2 * i, i, r);
    if constexpr (n >= 4)
        for (int i = 0; i < 2; i++)
            ZAv1Butterfly(T, 14 - i, 9 + i, 48 + 64 * i, true, r);
    if constexpr (n >= 5)
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 2; j++)
                ZAv1Hadamard(T, 16 + 4 * i + j, 19 + 4 * i - j, i & 1, r);
    if constexpr (n == 6)
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 4; j++)
                ZAv1Butterfly(T, 61 - i * 8 - j, 34 + i * 8 + j, 56 - i * 32 + (j >> 1) * 64, true,
                              r);
    for (int i = 0; i < 2; i++)
        ZAv1Hadamard(T, i, 3 - i, false, r);
    if constexpr (n >= 3) ZAv1Butterfly(T, 6, 5, 32, true, r);
    if constexpr (n >= 4)
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                ZAv1Hadamard(T, 8 + 4 * i + j, 11 + 4 * i - j, i, r);
    if constexpr (n >= 5)
        for (int i = 0; i < 4; i++)
            ZAv1Butterfly(T, 29 - i, 18 + i, 48 + (i >> 1) * 64, true, r);
    if constexpr (n == 6)
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                ZAv1Hadamard(T, 32 + 8 * i + j, 39 + 8 * i - j, i & 1, r);
}

// Steps 22 to 31.
template <int n>
void LateStages(int32_t* T, int r) {
    if constexpr (n >= 3)
        for (int i = 0; i < 4; i++)
            ZAv1Hadamard(T, i, 7 - i, false, r);
    if constexpr (n >= 4)
        for (int i = 0; i < 2; i++)
            ZAv1Butterfly(T, 13 - i, 10 + i, 32, true, r);
    if constexpr (n >= 5)
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 4; j++)
                ZAv1Hadamard(T, 16 + i * 8 + j, 23 + i * 8 - j, i, r);
    if constexpr (n == 6)
        for (int i = 0; i < 8; i++)
            ZAv1Butterfly(T, 59 - i, 36 + i, i < 4 ? 48 : 112, true, r);
    if constexpr (n >= 4)
        for (int i = 0; i < 8; i++)
            ZAv1Hadamard(T, i, 15 - i, false, r);
    if constexpr (n >= 5)
        for (int i = 0; i < 4; i++)
            ZAv1Butterfly(T, 27 - i, 20 + i, 32, true, r);
    if constexpr (n == 6)
        for (int i = 0; i < 8; i++) {
            ZAv1Hadamard(T, 32 + i, 47 - i, false, r);
            ZAv1Hadamard(T, 48 + i, 63 - i, true, r);
        }
    if constexpr (n >= 5)
        for (int i = 0; i < 16; i++)
            ZAv1Hadamard(T, i, 31 - i, false, r);
    if constexpr (n == 6)
        for (int i = 0; i < 8; i++)
            ZAv1Butterfly(T, 55 - i, 40 + i, 32, true, r);
    if constexpr (n == 6)
        for (int i = 0; i < 32; i++)
            ZAv1Hadamard(T, i, 63 - i, false, r);
}

// One instance per size, so that the stages unroll with constant angles.
template <int n>
void Dct(int32_t* T, int r) {
    Permute<n>(T);
    EarlyStages<n>(T, r);
    MiddleStages<n>(T, r);
    LateStages<n>(T, r);
}

} // namespace

void ZAv1InverseDct(int32_t* T, int n, int r) {
    switch (n) {
    case 2:
        return Dct<2>(T, r);
    case 3:
        return Dct<3>(T, r);
    case 4:
        return Dct<4>(T, r);
    case 5:
        return Dct<5>(T, r);
    default:
        return Dct<6>(T, r);
    }
}
