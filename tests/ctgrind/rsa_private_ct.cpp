// Runs the RSA private operation with a secret exponent and base, then both
// signature schemes with a secret private exponent; memcheck fails the run
// if any branch or address depends on a secret. The first byte of d stays
// public: the key rules look at the exponent's length.
#include "ZCtGrind.h"
#include "ZRsaMont.h"
#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"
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

    CtPublic(d, sizeof d);
    d[0] |= 1;
    ZRsaKey key;
    if (!ZBigNum::SetBytes(&key.n, n, sizeof n) || !ZBigNum::SetBytes(&key.exponent, d, sizeof d))
        return 1;
    CtSecret(key.exponent.magnitude + 1, sizeof d - 1);
    const uint8_t message[3] = {'a', 'b', 'c'};
    const bool pkcs1 = ZRsa::SignPkcs1Sha256(&key, message, sizeof message, out);
    CtPublic(out, sizeof out);
    const bool pss = ZRsa::SignPssSha256(&key, message, sizeof message, out, 0);
    CtPublic(out, sizeof out);
    if (!pkcs1 || !pss) {
        fprintf(stderr, "signing refused\n");
        return 1;
    }

    // Valgrind hides ADX from CPUID, so the MULX/ADCX/ADOX product and square
    // (which it does execute) are switched on by hand.
    constexpr int kCount = 32;
    uint64_t scratch[ZRsa::kMontVectors * kCount + 2], a[kCount], b[kCount], r[kCount];
    ZRsaMont m;
    ZRsa::MontSetup(&m, n, sizeof n, scratch, kCount);
    m.adx = true;
    for (int i = 0; i < kCount; ++i) {
        a[i] = m.n[i] - 1 - uint64_t(i);
        b[i] = m.n[i] >> 1;
    }
    CtSecret(a, sizeof a);
    CtSecret(b, sizeof b);
    ZRsa::MontMul(&m, r, a, b);
    ZRsa::MontSqr(&m, r, r);
    CtPublic(r, sizeof r);
    return 0;
}
