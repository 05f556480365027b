// X25519 and the Ed25519 base-point multiplication on secret scalars:
// memcheck fails the run if any branch or address depends on them.
#include "ZCtGrind.h"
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

    CtPublic(out, sizeof out);
    CtPublic(pub, sizeof pub);
    CtPublic(enc, sizeof enc);
    std::printf("%02x %02x %02x\n", out[0], pub[0], enc[0]);
    return 0;
}
