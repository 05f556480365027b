/*
 * Checks two layers of GHASH arithmetic against slower references: the 32-bit carry-less multiply
 * against a bit-by-bit product, and the PCLMUL block update against the portable one. Random
 * inputs come from fixed seeds, so a mismatch repeats from run to run. The PCLMUL comparison is
 * skipped where the processor lacks the instruction.
 */
#include "ZGhash.h"
#include "ZCpu.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// XORs in a copy of a shifted left by i for each set bit i of b, so nothing carries between
// columns: 3 by 3 gives 3 ^ 6 = 5, not 9.
uint64_t ClMulSlow(uint32_t a, uint32_t b) {
    uint64_t r = 0;
    for (int i = 0; i < 32; i++)
        if ((b >> i) & 1) r ^= (uint64_t)a << i;
    return r;
}

// Dense operands are where the masked products carry the most.
TEST(ZGhash, ClMul32IsExact) {
    std::mt19937 rng(3);
    const uint32_t edges[] = {0, 1, 0xffffffffu, 0x80000000u, 0x11111111u, 0xeeeeeeeeu};
    for (uint32_t a : edges)
        for (uint32_t b : edges)
            EXPECT_EQ(ZGhash::ClMul32(a, b), ClMulSlow(a, b)) << a << " " << b;
    for (int i = 0; i < 20000; i++) {
        uint32_t a = rng(), b = rng();
        ASSERT_EQ(ZGhash::ClMul32(a, b), ClMulSlow(a, b)) << a << " " << b;
    }
}

// The aggregated carry-less path equals block-by-block portable GHASH for
// every remainder of the eight-block grouping, over one, two and three groups.
TEST(ZGhash, ClmulMatchesPortable) {
    if (!ZCpu::HasPclmul()) GTEST_SKIP() << "no carry-less multiply on this processor";
    std::mt19937 rng(4);
    std::vector<uint8_t> data(16 * 27);
    uint8_t H[16];
    for (int round = 0; round < 50; round++) {
        for (auto& b : data)
            b = (uint8_t)rng();
        for (auto& b : H)
            b = (uint8_t)rng();
        if (round == 0) std::fill(std::begin(H), std::end(H), 0xff);
        // The portable run is handed the zeroed table, so its result has to come from H.
        uint8_t table[ZGhash::kClmulTableSize], zero[ZGhash::kClmulTableSize] = {};
        ZGhash::PrecomputeClmul(H, table);
        for (int32_t count = 1; count <= 27; count++) {
            uint8_t x1[16] = {1, 2, 3}, x2[16] = {1, 2, 3};
            ZGhash::UpdateBlocks(x1, H, table, ZGhash::kClmul, data.data(), count);
            ZGhash::UpdateBlocks(x2, H, zero, ZGhash::kPortable, data.data(), count);
            ASSERT_EQ(ztest::ToHex(x1, 16), ztest::ToHex(x2, 16)) << "count " << count;
        }
    }
}

} // namespace
