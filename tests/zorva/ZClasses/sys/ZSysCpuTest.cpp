/*
 * Compares the CPU feature bits with the flags the kernel prints in /proc/cpuinfo, then checks the
 * detected word itself. The feature constants are bit numbers, not masks: the number passed to
 * ZSysCpuHasX86Feature is also the bit's place in the word from ZSysCpuDetectX86.
 */
#include "ZSysCpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The kernel's view of the same features, already masked by OS support.
std::set<std::string> KernelCpuFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string w;
        while (words >> w)
            flags.insert(w);
        break;
    }
    return flags;
}

TEST(ZSysCpu, AgreesWithKernelFlags) {
    std::set<std::string> flags = KernelCpuFlags();
    // Without this stop, a missing flags line would look like a CPU without features, and each
    // feature reported absent would agree by accident.
    ASSERT_FALSE(flags.empty());
    struct Case {
        int32_t bit;
        const char* flag;
    } cases[] = {
        {kZSysX86Ssse3, "ssse3"},
        {kZSysX86Sse42, "sse4_2"},
        {kZSysX86Avx2, "avx2"},
        {kZSysX86Pclmul, "pclmulqdq"},
        {kZSysX86Sse41, "sse4_1"},
        {kZSysX86AesNi, "aes"},
        {kZSysX86Sha, "sha_ni"},
        {kZSysX86Avx, "avx"},
        {kZSysX86Avx512F, "avx512f"},
        {kZSysX86Avx512BW, "avx512bw"},
        {kZSysX86Avx512VL, "avx512vl"},
        {kZSysX86Vaes, "vaes"},
        {kZSysX86VpClmul, "vpclmulqdq"},
        {kZSysX86Bmi2, "bmi2"},
        {kZSysX86Adx, "adx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZSysCpuHasX86Feature(c.bit), flags.count(c.flag) == 1) << c.flag;
}

TEST(ZSysCpu, WordAndBitRange) {
    uint32_t word = ZSysCpuDetectX86();
    // Bit 0 is set in each detected word, so the word is not 0 even without features; asked for as
    // a feature, bit 0 still gives false.
    EXPECT_EQ(word & 1u, 1u);
    EXPECT_EQ(word >> 16, 0u);
    for (int32_t bit = 1; bit <= 15; ++bit)
        EXPECT_EQ(ZSysCpuHasX86Feature(bit), ((word >> bit) & 1u) == 1u) << bit;
    for (int32_t bit : {-1, 0, 16, 31, 32})
        EXPECT_FALSE(ZSysCpuHasX86Feature(bit)) << bit;
}

TEST(ZSysCpu, OtherFamilyNeverAvailable) {
    for (int32_t f = -1; f <= 8; ++f)
        EXPECT_FALSE(ZSysCpuHasAltFeature(f)) << f;
}

} // namespace
