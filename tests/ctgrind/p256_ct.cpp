// The P-256 scalar multiplication and the field and scalar inversions on
// secret inputs: memcheck fails the run if any branch or address depends on
// them.
#include "ZCtGrind.h"
#include "ZEcNistParams.h"

#include <cstdio>

int main() {
    const ZEcCurve<8>& c = kZP256Curve;
    uint32_t k[8];
    for (int i = 0; i < 8; ++i)
        k[i] = 0x9e3779b9u * (uint32_t)(i + 1);
    k[7] &= 0x7fffffff;
    CtSecret(k, sizeof k);

    ZEcPoint<8> g, r;
    ZEcPoints::FromAffine<8>(g, c.gx, c.gy, c);
    ZEcPoints::ScalarMult<8>(r, k, g, c);

    uint32_t zInv[8], kInv[8], x[8];
    ZEcField::Invert<8>(zInv, r.z, c.p);
    ZEcField::MontMul<8>(x, r.x, zInv, c.p);
    ZEcField::FromMont<8>(x, x, c.p);
    ZEcField::ToMont<8>(kInv, k, c.n);
    ZEcField::Invert<8>(kInv, kInv, c.n);

    CtPublic(x, sizeof x);
    CtPublic(kInv, sizeof kInv);
    std::printf("%08x %08x\n", x[0], kInv[0]);
    return 0;
}
