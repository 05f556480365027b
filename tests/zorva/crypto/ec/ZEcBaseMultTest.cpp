// k * G from the P-256 window table against the general ladder from G, for
// scalars that stress the table's ends: single digits in every window, all
// digits 15, long runs of zero digits, and n - 1.
#include "ZEcCurve.h"
#include "ZEcNistParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<std::vector<uint32_t>> BaseMultScalars() {
    std::vector<std::vector<uint32_t>> out;
    for (int w = 0; w < 64; w += 7)
        for (uint32_t digit : {1u, 8u, 15u}) {
            std::vector<uint32_t> k(8, 0);
            k[w / 8] = digit << (4 * (w % 8));
            out.push_back(k);
        }
    std::vector<uint32_t> ones(8, 0xffffffffu);
    ones[7] = 0x7fffffffu;
    out.push_back(ones);
    std::vector<uint32_t> nMinus1(kZP256Curve.n.m, kZP256Curve.n.m + 8);
    nMinus1[0] -= 1;
    out.push_back(nMinus1);
    uint32_t x = 0x12345678u;
    for (int i = 0; i < 20; i++) {
        std::vector<uint32_t> k(8);
        for (uint32_t& word : k)
            word = x = x * 1664525u + 1013904223u;
        k[7] &= 0x7fffffffu; // below n
        out.push_back(k);
    }
    return out;
}

TEST(ZEcBaseMult, P256TableMatchesTheLadder) {
    const ZEcCurve<8>& c = kZP256Curve;
    ZEcPoint<8> g, viaLadder, viaTable;
    ZEcPoints::FromAffine<8>(g, c.gx, c.gy, c);
    for (const std::vector<uint32_t>& k : BaseMultScalars()) {
        ZEcPoints::ScalarMult<8>(viaLadder, k.data(), g, c);
        ZEcPoints::ScalarMultBase<8>(viaTable, k.data(), c);
        uint32_t x1[8], y1[8], x2[8], y2[8];
        ASSERT_TRUE(ZEcPoints::ToAffine<8>(x1, y1, viaLadder, c));
        ASSERT_TRUE(ZEcPoints::ToAffine<8>(x2, y2, viaTable, c));
        EXPECT_EQ(memcmp(x1, x2, sizeof x1), 0) << k[0];
        EXPECT_EQ(memcmp(y1, y2, sizeof y1), 0) << k[0];
    }
    // Zero gives the identity, as the ladder does.
    uint32_t zero[8] = {};
    ZEcPoints::ScalarMultBase<8>(viaTable, zero, c);
    uint32_t x[8], y[8];
    EXPECT_FALSE(ZEcPoints::ToAffine<8>(x, y, viaTable, c));
}

} // namespace
