// The rotations shared by the inverse DCT and ADST.
#include "ZAv1Transform1D.h"

#include "generated/ZAv1ReconTables.h"

// Limits v to a signed r-bit value: r = 8 gives -128 to 127.
int32_t ZAv1ClampBits(int64_t v, int r) {
    int64_t lo = -(int64_t(1) << (r - 1));
    int64_t hi = (int64_t(1) << (r - 1)) - 1;
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// 256 steps make a full turn and the table holds the first quarter; the rest is mirrored. Angle
// 100 gives -Cos128_Lookup[28], and the mask also wraps negative angles.
int32_t ZAv1Cos128(int32_t angle) {
    int32_t a = angle & 255;
    if (a <= 64) return Cos128_Lookup[a];
    if (a <= 128) return -int32_t(Cos128_Lookup[128 - a]);
    if (a <= 192) return -int32_t(Cos128_Lookup[a - 128]);
    return Cos128_Lookup[256 - a];
}

int32_t ZAv1Sin128(int32_t angle) {
    return ZAv1Cos128(angle - 64);
}

void ZAv1Butterfly(int32_t* T, int a, int b, int32_t angle, bool flip, int r) {
    int64_t c = ZAv1Cos128(angle), s = ZAv1Sin128(angle);
    // Both outputs need the old T[a] and T[b], so nothing is stored until both are computed.
    // Adding 2048 rounds the shift by 12.
    int64_t x = int64_t(T[a]) * c - int64_t(T[b]) * s;
    int64_t y = int64_t(T[a]) * s + int64_t(T[b]) * c;
    int32_t tx = ZAv1ClampBits((x + 2048) >> 12, r);
    int32_t ty = ZAv1ClampBits((y + 2048) >> 12, r);
    T[a] = flip ? ty : tx;
    T[b] = flip ? tx : ty;
}

void ZAv1Hadamard(int32_t* T, int a, int b, bool flip, int r) {
    // Flipped, T[b] receives the sum and T[a] receives T[b] - T[a].
    if (flip) {
        int t = a;
        a = b;
        b = t;
    }
    int64_t x = T[a];
    int64_t y = T[b];
    T[a] = ZAv1ClampBits(x + y, r);
    T[b] = ZAv1ClampBits(x - y, r);
}
