// X25519 and Ed25519 signing on secret keys: memcheck fails the run if any
// branch or address depends on them.
#include "ZCtGrind.h"
#include "ZEd25519.h"
#include "ZEd25519Point.h"
#include "ZX25519.h"

#include <cstdio>

int main() {
    uint8_t priv[32], peer[32] = {9}, out[32], pub[32];
    for (int i = 0; i < 32; ++i)
        priv[i] = (uint8_t)(i * 29 + 3);
    CtSecret(priv, sizeof priv);

    ZX25519::PublicKey(priv, pub);
    ZX25519::ScalarMult(priv, peer, out);

    ZEd25519Point p;
    ZEd25519::ScalarMultBase(p, priv);
    uint8_t enc[32];
    ZEd25519::PointEncode(enc, p);

    // A whole signature: the seed is secret, the public half and message are not.
    uint8_t keyPair[64], sig[64];
    const uint8_t msg[5] = {'h', 'e', 'l', 'l', 'o'};
    for (int i = 0; i < 32; ++i)
        keyPair[i] = (uint8_t)(i * 13 + 1);
    ZEd25519::PublicKeyFromSeed(keyPair, keyPair + 32);
    CtSecret(keyPair, 32);
    bool signedOk = ZEd25519::Sign(keyPair, msg, sizeof msg, sig);

    CtPublic(out, sizeof out);
    CtPublic(pub, sizeof pub);
    CtPublic(enc, sizeof enc);
    CtPublic(sig, sizeof sig);
    CtPublic(&signedOk, sizeof signedOk);
    std::printf("%02x %02x %02x %02x %d\n", out[0], pub[0], enc[0], sig[0], signedOk);
    return 0;
}
