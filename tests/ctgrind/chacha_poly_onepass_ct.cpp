// Runs the one-pass ChaCha20-Poly1305 (long messages with AVX2) on a secret
// key and plaintext: a seal of enough chunks that hashing runs inside the
// vector rounds, then the two halves of the one-pass open around the tag
// check, whose verdict is public. Memcheck fails the run if any branch or
// address depends on the secrets. Needs a processor with AVX2.
#include "ZChaCha20Poly1305.h"
#include "ZChaCha20Poly1305Parts.h"
#include "ZCpu.h"
#include "ZCtGrind.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
    ZCpu::SetTestMask(0);
    if (!ZCpu::HasAvx2()) {
        printf("no AVX2: nothing to check\n");
        return 0;
    }
    uint8_t key[32], nonce[12], aad[13], tag[16], expected[16];
    static uint8_t pt[2100], ct[2100], back[2100];
    for (int i = 0; i < 32; i++)
        key[i] = (uint8_t)(i * 7 + 3);
    for (int i = 0; i < 12; i++)
        nonce[i] = (uint8_t)(i + 40);
    for (int i = 0; i < 13; i++)
        aad[i] = (uint8_t)(i * 5);
    for (int i = 0; i < (int)sizeof pt; i++)
        pt[i] = (uint8_t)(i * 31);
    CtSecret(key, sizeof key);
    CtSecret(pt, sizeof pt);

    ZChaCha20Poly1305::Seal(key, nonce, aad, sizeof aad, pt, sizeof pt, ct, tag);
    CtPublic(ct, sizeof ct);
    CtPublic(tag, sizeof tag);

    ZChaCha20Poly1305Parts::OpenOnePassTag(key, nonce, aad, sizeof aad, ct, sizeof ct, back,
                                           expected);
    CtPublic(expected, sizeof expected);
    if (memcmp(expected, tag, 16) != 0) return 2;
    if (!ZChaCha20Poly1305Parts::OpenOnePassReveal(key, nonce, ct, sizeof ct, back)) return 3;
    CtPublic(back, sizeof back);
    CtPublic(pt, sizeof pt);
    if (memcmp(back, pt, sizeof pt) != 0) return 4;
    printf("%02x %02x\n", tag[0], back[0]);
    return 0;
}
