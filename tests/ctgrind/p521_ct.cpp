// The P-521 scalar multiplication of ECDH and the inversion that makes its
// result affine, on a secret scalar: memcheck fails the run if any branch
// or address depends on it.
#include "ZCtGrind.h"
#include "ZEcNistParams.h"

#include <cstdio>

int main() {
    const ZEcCurve<18>& c = kZP521Curve;
    uint32_t k[18] = {};
    for (int i = 0; i < 17; ++i)
        k[i] = 0x9e3779b9u * (uint32_t)(i + 1);
    k[16] &= 0xff;
    CtSecret(k, sizeof k);

    ZEcPoint<18> g, r;
    ZEcPoints::FromAffine<18>(g, c.gx, c.gy, c);
    ZEcPoints::ScalarMult<18>(r, k, g, c);

    uint32_t zInv[18], x[18];
    ZEcField::Invert<18>(zInv, r.z, c.p);
    ZEcField::MontMul<18>(x, r.x, zInv, c.p);
    ZEcField::FromMont<18>(x, x, c.p);

    CtPublic(x, sizeof x);
    std::printf("%08x\n", x[0]);
    return 0;
}
