// The P-256 scalar multiplications (from any point, and k * G from the
// base point's table) and the field and scalar inversions on
// secret inputs: memcheck fails the run if any branch or address depends on
// them. Valgrind hides ADX from CPUID, so the code above runs the portable
// field products; the MULX/ADX kernels are called directly after it (valgrind
// decodes ADCX and ADOX itself; MULX needs a host with BMI2).
#include "ZCtGrind.h"
#include "ZEcNistParams.h"
#include "ZEcP256Kernels.h"
#include "ZSysCpu.h"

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
    ZEcPoint<8> viaTable;
    ZEcPoints::ScalarMultBase<8>(viaTable, k, c);

    uint32_t zInv[8], kInv[8], x[8];
    ZEcField::Invert<8>(zInv, r.z, c.p);
    ZEcField::MontMul<8>(x, r.x, zInv, c.p);
    ZEcField::FromMont<8>(x, x, c.p);
    ZEcField::ToMont<8>(kInv, k, c.n);
    ZEcField::Invert<8>(kInv, kInv, c.n);

    uint32_t x2[8];
    ZEcField::Invert<8>(zInv, viaTable.z, c.p);
    ZEcField::MontMul<8>(x2, viaTable.x, zInv, c.p);
    ZEcField::FromMont<8>(x2, x2, c.p);

    CtPublic(x, sizeof x);
    CtPublic(x2, sizeof x2);
    if (x[0] != x2[0]) return 1;
    CtPublic(kInv, sizeof kInv);
    std::printf("%08x %08x\n", x[0], kInv[0]);

    if (ZSysCpuHasX86Feature(kZSysX86Bmi2)) {
        uint32_t a[8], b[8], prod[8], sq[8];
        for (int j = 0; j < 8; ++j) {
            a[j] = c.gx[j] ^ k[j];
            b[j] = c.gy[j] ^ k[7 - j];
        }
        a[7] &= 0x7fffffff; // below p
        b[7] &= 0x7fffffff;
        const ZEcP256Kernels& adx = ZEcP256AdxKernels();
        adx.mul(prod, a, b);
        adx.sub(prod, prod, a);
        adx.add(prod, prod, b);
        adx.sqr(sq, prod);
        const ZEcP256Kernels& portable = ZEcP256PortableKernels();
        uint32_t want[8];
        portable.mul(want, a, b);
        portable.sub(want, want, a);
        portable.add(want, want, b);
        portable.sqr(want, want);
        CtPublic(sq, sizeof sq);
        CtPublic(want, sizeof want);
        if (sq[0] != want[0]) return 1;
    }
    return 0;
}
