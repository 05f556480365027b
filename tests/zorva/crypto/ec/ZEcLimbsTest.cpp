// The P-256 product and square (reduction folded into the column scan)
// against the generic word-pair Montgomery product on random and edge
// operands, and the MULX/ADX kernels (products, sums, differences) against
// the portable ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ZCpuPaths.h"
#include "ZEcLimbs.h"
#include "ZEcNistParams.h"
#include "ZEcP256Kernels.h"

namespace {

struct Elem {
    uint32_t w[8];
};

// Operands below p: edges around 0, 1, 2^k and p, then random ones.
std::vector<Elem> Operands() {
    const ZEcModulus<8>& p = kZP256Curve.p;
    std::vector<Elem> out;
    auto add = [&](const uint32_t* w) {
        Elem e;
        for (int j = 0; j < 8; ++j)
            e.w[j] = w[j];
        if (ZEcField::Less<8>(e.w, p.m)) out.push_back(e);
    };
    uint32_t w[8] = {};
    add(w);
    w[0] = 1;
    add(w);
    for (int j = 0; j < 8; ++j)
        w[j] = p.m[j];
    for (uint32_t d = 1; d <= 3; ++d) {
        w[0] = p.m[0] - d;
        add(w);
    }
    uint32_t ones[8];
    for (int j = 0; j < 8; ++j)
        ones[j] = j % 2 ? 0xffffffff : 0;
    add(ones);
    add(p.one);
    add(p.r2);
    std::mt19937_64 rng(256);
    while (out.size() < 300) {
        for (int j = 0; j < 8; ++j)
            w[j] = (uint32_t)rng();
        if (out.size() % 3 == 0) { // close to p: its top two words, then anything
            w[7] = p.m[7];
            w[6] = p.m[6] - 1;
        }
        add(w);
    }
    return out;
}

TEST(ZEcLimbs, P256ProductAndSquareMatchTheGenericProduct) {
    const ZEcModulus<8>& p = kZP256Curve.p;
    std::vector<Elem> ops = Operands();
    for (size_t i = 0; i < ops.size(); ++i) {
        const Elem& a = ops[i];
        const Elem& b = ops[(i * 7 + 3) % ops.size()];
        uint32_t want[8], got[8];
        ZEcLimbs::MulGeneric<8>(want, a.w, b.w, p);
        ZEcLimbs::MulP256(got, a.w, b.w, p);
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(got[j], want[j]) << "product " << i << " word " << j;
        ZEcLimbs::MulGeneric<8>(want, a.w, a.w, p);
        ZEcLimbs::SqrP256(got, a.w, p);
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(got[j], want[j]) << "square " << i << " word " << j;
        ZEcField::MontMul<8>(got, a.w, a.w, p);
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(got[j], want[j]) << "aliased square " << i << " word " << j;
    }
}

// Any 256-bit values: the operands below p, then p and values above it up
// to 2^256 - 1. Outside the contract the kernels still compute the same
// (a b + q p) / 2^256 with the same q, less p once, so they must agree there
// too: a carry lost in one of them shows up as a difference.
std::vector<Elem> WideOperands() {
    std::vector<Elem> out = Operands();
    const ZEcModulus<8>& p = kZP256Curve.p;
    auto add = [&](uint32_t low, uint32_t rest) {
        Elem e;
        for (int j = 0; j < 8; ++j)
            e.w[j] = j == 0 ? low : rest;
        out.push_back(e);
    };
    add(0xffffffff, 0xffffffff); // 2^256 - 1: every limb 2^64 - 1
    add(0xfffffffe, 0xffffffff);
    add(0, 0xffffffff);
    for (uint64_t d = 0; d <= 2; ++d) { // p, p + 1, p + 2
        Elem e;
        uint64_t carry = d;
        for (int j = 0; j < 8; ++j) {
            carry += p.m[j];
            e.w[j] = (uint32_t)carry;
            carry >>= 32;
        }
        out.push_back(e);
    }
    std::mt19937_64 rng(2561);
    for (int i = 0; i < 200; ++i) { // above p: top word all ones
        Elem e;
        for (int j = 0; j < 8; ++j)
            e.w[j] = (uint32_t)rng();
        e.w[7] = 0xffffffff;
        e.w[6] |= 2;
        out.push_back(e);
    }
    return out;
}

TEST(ZEcLimbs, P256AdxKernelsMatchThePortableOnes) {
    if (!ZCpu::HasBmi2Adx()) GTEST_SKIP() << "no BMI2 and ADX on this processor";
    const ZEcP256Kernels& portable = ZEcP256PortableKernels();
    const ZEcP256Kernels& adx = ZEcP256AdxKernels();
    std::vector<Elem> ops = WideOperands();
    for (size_t i = 0; i < ops.size(); ++i) {
        for (size_t step : {1, 7, 31}) {
            const Elem& a = ops[i];
            const Elem& b = ops[(i * step + 3) % ops.size()];
            uint32_t want[8], got[8];
            portable.mul(want, a.w, b.w);
            adx.mul(got, a.w, b.w);
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(got[j], want[j]) << "product " << i << " by " << step << " word " << j;
            portable.add(want, a.w, b.w);
            adx.add(got, a.w, b.w);
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(got[j], want[j]) << "sum " << i << " by " << step << " word " << j;
            portable.sub(want, a.w, b.w);
            adx.sub(got, a.w, b.w);
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(got[j], want[j]) << "difference " << i << " by " << step << " word " << j;
        }
        const Elem& a = ops[i];
        uint32_t want[8], got[8];
        portable.sqr(want, a.w);
        adx.sqr(got, a.w);
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(got[j], want[j]) << "square " << i << " word " << j;
        Elem alias = a;
        adx.mul(alias.w, alias.w, a.w);
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(alias.w[j], want[j]) << "aliased product " << i << " word " << j;
        alias = a;
        adx.sqr(alias.w, alias.w);
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(alias.w[j], want[j]) << "aliased square " << i << " word " << j;
    }
}

// A chain of products feeds each result back, so operands wander over the
// whole field rather than staying near the chosen edges.
TEST(ZEcLimbs, P256KernelChainsAgreeOnEveryPath) {
    const ZEcModulus<8>& p = kZP256Curve.p;
    ztest::ForEachCpuPath(ZCpu::kBmi2Adx, [&](const std::string& path) {
        uint32_t generic[8], viaKernels[8], other[8];
        for (int j = 0; j < 8; ++j)
            generic[j] = viaKernels[j] = other[j] = p.r2[j];
        const ZEcP256Kernels& k = ZEcP256KernelsForCpu();
        for (int i = 0; i < 20000; ++i) {
            ZEcLimbs::MulGeneric<8>(generic, generic, i % 3 ? other : generic, p);
            if (i % 3)
                k.mul(viaKernels, viaKernels, other);
            else
                k.sqr(viaKernels, viaKernels);
            if (i % 5 == 0) {
                ZEcLimbs::Add<8>(other, other, generic, p);
                uint32_t sum[8], back[8];
                k.add(sum, other, viaKernels);
                k.sub(back, sum, viaKernels);
                for (int j = 0; j < 8; ++j)
                    ASSERT_EQ(back[j], other[j]) << path << " sum less step " << i;
            }
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(viaKernels[j], generic[j]) << path << " step " << i << " word " << j;
        }
    });
}

} // namespace
