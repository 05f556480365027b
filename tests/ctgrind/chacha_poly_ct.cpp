// Runs ChaCha20 and Poly1305 on their portable paths, and a ChaCha20-Poly1305
// seal, on a secret key and data; then, when the processor has them, the
// same on the SSSE3 and AVX2 kernels with a message long enough for the
// eight-block and four-way steps. Memcheck fails the run if any branch or
// address depends on the secrets.
#include "ZChaCha20.h"
#include "ZChaCha20Poly1305.h"
#include "ZCpu.h"
#include "ZCtGrind.h"
#include "ZPoly1305.h"

#include <cstdint>
#include <cstdio>

int main() {
    ZCpu::SetTestMask(ZCpu::kAllFeatures);
    uint8_t key[32], nonce[12], aad[5], pt[300], ct[300], tag[16], mac[16];
    for (int i = 0; i < 32; i++)
        key[i] = (uint8_t)(i * 9 + 1);
    for (int i = 0; i < 12; i++)
        nonce[i] = (uint8_t)i;
    for (int i = 0; i < 5; i++)
        aad[i] = (uint8_t)(i + 1);
    for (int i = 0; i < 300; i++)
        pt[i] = (uint8_t)(i * 17);
    CtSecret(key, sizeof key);
    CtSecret(pt, sizeof pt);

    if (!ZChaCha20::Xor(key, nonce, 1, pt, sizeof pt, ct)) return 2;
    ZPoly1305 st;
    ZPoly1305::Init(&st, key);
    ZPoly1305::Update(&st, pt, 33);
    ZPoly1305::Update(&st, pt + 33, 200);
    ZPoly1305::Final(&st, mac);
    ZChaCha20Poly1305::Seal(key, nonce, aad, sizeof aad, pt, sizeof pt, ct, tag);
    CtPublic(ct, sizeof ct);
    CtPublic(mac, sizeof mac);
    CtPublic(tag, sizeof tag);

    // Two eight-block steps, a four-block step and a tail.
    ZCpu::SetTestMask(0);
    static uint8_t longPt[1100], longCt[1100];
    for (int i = 0; i < (int)sizeof longPt; i++)
        longPt[i] = (uint8_t)(i * 29);
    CtSecret(longPt, sizeof longPt);
    if (!ZChaCha20::Xor(key, nonce, 7, longPt, sizeof longPt, longCt)) return 2;
    ZPoly1305::Init(&st, key);
    ZPoly1305::Update(&st, longPt, sizeof longPt);
    ZPoly1305::Final(&st, mac);
    ZChaCha20Poly1305::Seal(key, nonce, aad, sizeof aad, longPt, sizeof longPt, longCt, tag);
    CtPublic(longCt, sizeof longCt);
    CtPublic(mac, sizeof mac);
    CtPublic(tag, sizeof tag);
    printf("%02x %02x %02x %02x\n", ct[0], longCt[0], mac[0], tag[0]);
    return 0;
}
