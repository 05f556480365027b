/*
 * Checks that the ZCpu predicates agree with the system's feature bits, that the test mask hides
 * features, and that ForEachCpuPath runs its callback under each mask once. The mask is state
 * shared across the process, so the tests that change it must leave it at zero for whatever runs
 * next.
 */
#include "ZCpu.h"
#include "ZCpuPaths.h"

#include "ZSysCpu.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(ZCpu, PredicatesFollowTheFeatureWord) {
    EXPECT_EQ(ZCpu::HasSsse3(), ZSysCpuHasX86Feature(kZSysX86Ssse3));
    EXPECT_EQ(ZCpu::HasAvx2(), ZSysCpuHasX86Feature(kZSysX86Avx2));
    EXPECT_EQ(ZCpu::HasPclmul(), ZSysCpuHasX86Feature(kZSysX86Pclmul));
    EXPECT_EQ(ZCpu::HasAesNi(), ZSysCpuHasX86Feature(kZSysX86AesNi));
    EXPECT_EQ(ZCpu::HasShaNi(), ZSysCpuHasX86Feature(kZSysX86Sha) &&
                                    ZSysCpuHasX86Feature(kZSysX86Ssse3) &&
                                    ZSysCpuHasX86Feature(kZSysX86Sse41));
    EXPECT_EQ(ZCpu::HasBmi2Adx(),
              ZSysCpuHasX86Feature(kZSysX86Bmi2) && ZSysCpuHasX86Feature(kZSysX86Adx));
    // No paths exist for another processor family.
    EXPECT_FALSE(ZCpu::HasAltAes() || ZCpu::HasAltSha1() || ZCpu::HasAltSha256() ||
                 ZCpu::HasAltSha512() || ZCpu::HasAltGhash());
}

TEST(ZCpu, TestMaskForcesPortablePaths) {
    // SetTestMask returns the mask it replaces; the 0 here shows that no earlier test left one
    // set.
    EXPECT_EQ(ZCpu::SetTestMask(ZCpu::kAllFeatures), 0u);
    EXPECT_FALSE(ZCpu::HasSsse3() || ZCpu::HasAvx2() || ZCpu::HasPclmul() || ZCpu::HasAesNi() ||
                 ZCpu::HasShaNi() || ZCpu::HasBmi2Adx());
    ZCpu::SetTestMask(ZCpu::kSsse3);
    EXPECT_FALSE(ZCpu::HasShaNi()); // its paths need SSSE3 too
    EXPECT_EQ(ZCpu::HasAesNi(), ZSysCpuHasX86Feature(kZSysX86AesNi));
    // This also lifts the mask again for later tests.
    EXPECT_EQ(ZCpu::SetTestMask(0), static_cast<uint32_t>(ZCpu::kSsse3));
}

TEST(ZCpu, ForEachCpuPathVisitsEverySubsetOnce) {
    uint32_t present = ztest::PresentCpuFeatures(ZCpu::kAvx2 | ZCpu::kSsse3);
    std::set<uint32_t> masks;
    ztest::ForEachCpuPath(ZCpu::kAvx2 | ZCpu::kSsse3, [&](const std::string&) {
        // insert reports false for a mask already seen, so a repeated visit fails here.
        EXPECT_TRUE(masks.insert(ZCpu::TestMask()).second);
    });
    // One visit per subset of the features present: both present gives 4 masks, none gives 1.
    EXPECT_EQ(masks.size(), size_t{1} << __builtin_popcount(present));
    EXPECT_EQ(ZCpu::TestMask(), 0u);
}

} // namespace
