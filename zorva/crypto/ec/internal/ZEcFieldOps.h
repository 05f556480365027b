// Field arithmetic of a curve's prime for the point formulas, so that they
// read as arithmetic: f.Mul(x, a, b). On eight words (only P-256's prime:
// never the group order) the operations come from the processor's P-256
// kernels, chosen when the struct is made, i.e. once per point operation;
// other curves take the general product and the inline limb sums.
#pragma once

#include <cstdint>

#include "ZEcField.h"
#include "ZEcLimbs.h"
#include "ZEcP256Kernels.h"

template <int N>
struct ZEcFieldOps {
    const ZEcModulus<N>& p;
    explicit ZEcFieldOps(const ZEcModulus<N>& prime) : p(prime) {}
    void Mul(uint32_t* o, const uint32_t* a, const uint32_t* b) const {
        ZEcField::MontMul<N>(o, a, b, p);
    }
    void Sqr(uint32_t* o, const uint32_t* a) const { ZEcField::MontMul<N>(o, a, a, p); }
    void Add(uint32_t* o, const uint32_t* a, const uint32_t* b) const {
        ZEcLimbs::Add<N>(o, a, b, p);
    }
    void Sub(uint32_t* o, const uint32_t* a, const uint32_t* b) const {
        ZEcLimbs::Sub<N>(o, a, b, p);
    }
};

template <>
struct ZEcFieldOps<8> {
    const ZEcP256Kernels& k = ZEcP256KernelsForCpu();
    explicit ZEcFieldOps(const ZEcModulus<8>&) {}
    void Mul(uint32_t* o, const uint32_t* a, const uint32_t* b) const { k.mul(o, a, b); }
    void Sqr(uint32_t* o, const uint32_t* a) const { k.sqr(o, a); }
    void Add(uint32_t* o, const uint32_t* a, const uint32_t* b) const { k.add(o, a, b); }
    void Sub(uint32_t* o, const uint32_t* a, const uint32_t* b) const { k.sub(o, a, b); }
};
