// The P-256 product and square (reduction folded into the column scan)
// against the generic word-pair Montgomery product on random and edge
// operands.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ZEcLimbs.h"
#include "ZEcNistParams.h"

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

} // namespace
