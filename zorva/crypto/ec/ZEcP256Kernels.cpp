/*
 * Chooses at run time between two interchangeable tables of P-256 field operations, one of
 * portable code bound to kZP256Curve.p and one of ADX code.
 */
#include "ZEcP256Kernels.h"

#include "ZCpu.h"
#include "ZEcLimbs.h"
#include "ZEcNistParams.h"
#include "ZEcP256Adx.h"

namespace {

void MulPortable(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    ZEcLimbs::MulP256(out, a, b, kZP256Curve.p);
}

void SqrPortable(uint32_t* out, const uint32_t* a) {
    ZEcLimbs::SqrP256(out, a, kZP256Curve.p);
}

void AddPortable(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    ZEcLimbs::Add<8>(out, a, b, kZP256Curve.p);
}

void SubPortable(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    ZEcLimbs::Sub<8>(out, a, b, kZP256Curve.p);
}

// Entries are positional, and add and subtract share a signature, so swapping them would still
// compile.
constexpr ZEcP256Kernels kPortable = {MulPortable, SqrPortable, AddPortable, SubPortable};
constexpr ZEcP256Kernels kAdx = {ZEcP256Adx::Mul, ZEcP256Adx::Sqr, ZEcP256Adx::Add,
                                 ZEcP256Adx::Sub};

} // namespace

const ZEcP256Kernels& ZEcP256KernelsForCpu() {
    return ZCpu::HasBmi2Adx() ? kAdx : kPortable;
}

const ZEcP256Kernels& ZEcP256PortableKernels() {
    return kPortable;
}

// Skips the CPU check made by ZEcP256KernelsForCpu, so the caller must know that BMI2 and ADX are
// present.
const ZEcP256Kernels& ZEcP256AdxKernels() {
    return kAdx;
}
