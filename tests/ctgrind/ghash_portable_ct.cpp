// Runs the portable GHASH multiplication and a portable AES-GCM seal on
// secret keys and data; memcheck fails the run if any branch or address
// depends on them.
#include "ZAesGcm.h"
#include "ZCpu.h"
#include "ZCtGrind.h"
#include "ZGhash.h"

#include <cstdint>
#include <cstdio>

int main() {
    ZCpu::SetTestMask(ZCpu::kAllFeatures);
    uint8_t H[16], x[16], key[32], iv[12], aad[13], pt[70], ct[70], tag[16];
    for (int i = 0; i < 16; i++)
        H[i] = (uint8_t)(i * 29 + 1), x[i] = (uint8_t)(i * 7);
    for (int i = 0; i < 32; i++)
        key[i] = (uint8_t)(i * 5);
    for (int i = 0; i < 12; i++)
        iv[i] = (uint8_t)i;
    for (int i = 0; i < 13; i++)
        aad[i] = (uint8_t)(i + 100);
    for (int i = 0; i < 70; i++)
        pt[i] = (uint8_t)(i * 11);
    CtSecret(H, sizeof H);
    CtSecret(x, sizeof x);
    CtSecret(key, sizeof key);
    CtSecret(pt, sizeof pt);

    uint8_t out[16];
    ZGhash::MulPortable(x, H, out);
    uint8_t X[16] = {}, table[ZGhash::kClmulTableSize] = {};
    ZGhash::Update(X, H, table, ZGhash::kPortable, pt, sizeof pt);
    if (!ZAesGcm::Seal(key, 32, iv, 12, aad, sizeof aad, pt, sizeof pt, ct, tag)) return 2;
    CtPublic(out, sizeof out);
    CtPublic(X, sizeof X);
    CtPublic(tag, sizeof tag);
    printf("%02x %02x %02x\n", out[0], X[0], tag[0]);
    return 0;
}
