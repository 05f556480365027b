// Decapsulates with a secret key part (s-hat and z) and a ciphertext that
// fails re-encryption, so both the accepting and the rejecting selections
// run on secret data; memcheck fails the run on any secret-dependent branch
// or address. The public rho may steer matrix sampling, so ek stays public.
#include "ZCtGrind.h"
#include "ZMlKem768.h"

#include <cstdint>
#include <cstdio>

int main() {
    uint8_t d[32], z[32], ek[ZMlKem768::kEncapsKeyBytes], dk[ZMlKem768::kDecapsKeyBytes];
    uint8_t c[ZMlKem768::kCiphertextBytes], k[32];
    for (int i = 0; i < 32; ++i) {
        d[i] = uint8_t(i * 7 + 3);
        z[i] = uint8_t(i * 11 + 5);
    }
    if (!ZMlKem768::KeyGen(d, z, ek, dk)) return 1;
    for (int i = 0; i < ZMlKem768::kCiphertextBytes; ++i)
        c[i] = uint8_t(i * 13);

    CtSecret(dk, 1152);      // s-hat
    CtSecret(dk + 2368, 32); // z
    const bool ok = ZMlKem768::Decaps(dk, c, k);
    CtPublic(k, sizeof k);
    if (!ok) {
        fprintf(stderr, "decapsulation refused\n");
        return 1;
    }
    return 0;
}
