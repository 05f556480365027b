// Runs the RSA private operation with a secret exponent and base; memcheck
// fails the run if any branch or address depends on either.
#include "ZCtGrind.h"
#include "ZRsaRaw.h"

#include <cstdint>
#include <cstdio>

int main() {
    // 2048-bit odd modulus; only its value's shape matters here, not primality.
    uint8_t n[256], d[256], base[256], out[256];
    uint32_t x = 0x9e3779b9u;
    for (int i = 0; i < 256; ++i) {
        x = x * 1664525u + 1013904223u;
        n[i] = uint8_t(x >> 24);
        d[i] = uint8_t(x >> 16);
        base[i] = uint8_t(x >> 8);
    }
    n[0] |= 0x80;
    n[255] |= 1;
    base[0] &= 0x7f;

    CtSecret(d, sizeof d);
    CtSecret(base, sizeof base);
    const bool ok = ZRsa::PrivateOp(base, sizeof base, d, sizeof d, n, sizeof n, out);
    CtPublic(out, sizeof out);
    if (!ok) {
        fprintf(stderr, "private operation refused\n");
        return 1;
    }
    return 0;
}
