// The identity transforms (a size-dependent scale) and the Walsh-Hadamard
// transform of lossless blocks.
#include "ZAv1Transform1D.h"

namespace {

int32_t ScaleRound12(int32_t v, int64_t factor) {
    // The product is formed in 64 bits and then rounded: 100 with factor 5793 gives 141.
    return int32_t((int64_t(v) * factor + 2048) >> 12);
}

} // namespace

void ZAv1InverseIdentity(int32_t* T, int n) {
    int size = 1 << n;
    for (int i = 0; i < size; i++) {
        if (n == 2) T[i] = ScaleRound12(T[i], 5793);
        // Multiplying as unsigned avoids signed overflow.
        if (n == 3) T[i] = int32_t(uint32_t(T[i]) * 2u);
        if (n == 4) T[i] = ScaleRound12(T[i], 11586);
        if (n == 5) T[i] = int32_t(uint32_t(T[i]) * 4u);
    }
}

void ZAv1InverseWht(int32_t* T, int shift) {
    // T is read in the order a, c, d, b but written back as a, b, c, d. With shift 0, {4, 0, 0, 0}
    // becomes {2, 2, 2, 2}.
    int32_t a = T[0] >> shift;
    int32_t c = T[1] >> shift;
    int32_t d = T[2] >> shift;
    int32_t b = T[3] >> shift;
    a += c;
    d -= b;
    int32_t e = (a - d) >> 1;
    b = e - b;
    c = e - c;
    a -= b;
    d += c;
    T[0] = a;
    T[1] = b;
    T[2] = c;
    T[3] = d;
}
