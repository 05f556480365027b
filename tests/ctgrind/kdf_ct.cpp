// The hashes, PBKDF2 and HKDF on secret inputs: memcheck fails the run if any
// branch or address depends on them. Lengths, labels and counts stay public.
#include "ZCtGrind.h"
#include "ZHkdf.h"
#include "ZKeccak.h"
#include "ZPbkdf2.h"
#include "ZSha256.h"
#include "ZSha3.h"
#include "ZSha512.h"

#include <cstdio>

int main() {
    uint8_t secret[200];
    for (int i = 0; i < 200; ++i)
        secret[i] = static_cast<uint8_t>(i * 5 + 3);
    CtSecret(secret, sizeof secret);

    // The 48 bytes of prk fit the SHA-384 extract; the SHA-256 one fills only the first 32.
    uint8_t d256[32], d3[64], shake[200], okm[100], prk[48], pbkdf2[40];
    uint64_t d512[8];
    ZSha256::Hash(secret, 200, d256);
    ZSha512::Hash(secret, 200, d512);
    ZSha3::Sha512(secret, 200, d3);
    ZKeccak k;
    ZKeccak::Init(&k, ZKeccak::kShake128);
    ZKeccak::Absorb(&k, secret, 34);
    // 200 bytes exceed SHAKE128's 168-byte rate, so squeezing has to permute the state again.
    ZKeccak::Squeeze(&k, shake, 200);
    ZKeccak::Wipe(&k);

    // 40 bytes need a second 32-byte block, of which only 8 bytes are kept.
    ZPbkdf2::Sha256(secret, 16, secret + 16, 16, 3, pbkdf2, 40);
    ZHkdf::ExtractSha256(secret, 32, secret + 32, 32, prk);
    // The context d256 is a hash of the secret, so it is still marked here as well.
    ZHkdf::ExpandLabelSha256(prk, "c hs traffic", d256, 32, okm, 32);
    ZHkdf::ExtractSha384(nullptr, 0, secret, 48, prk);
    // 100 bytes take three SHA-384 rounds, 48 + 48 + 4, and overwrite the earlier okm.
    ZHkdf::ExpandLabelSha384(prk, "key", nullptr, 0, okm, 100);

    // Only now may the outputs be public: unmarking d256 or prk earlier would hide
    // secret-dependent steps in the expansions.
    CtPublic(d256, sizeof d256);
    CtPublic(d512, sizeof d512);
    CtPublic(d3, sizeof d3);
    CtPublic(shake, sizeof shake);
    CtPublic(pbkdf2, sizeof pbkdf2);
    CtPublic(okm, sizeof okm);
    printf("%02x %02x %02x %02x %02x %02x\n", d256[0], static_cast<unsigned>(d512[0] & 0xff), d3[0],
           shake[0], pbkdf2[0], okm[0]);
    return 0;
}
