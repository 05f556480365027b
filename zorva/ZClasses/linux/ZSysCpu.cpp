/*
 * Detects x86 features with CPUID and caches them as bits of one word, which ZSysCpuHasX86Feature
 * then tests. Detection sets the detected bit on every path, so a cached zero can only mean that
 * no query has finished yet.
 */
#include "ZSysCpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// 0 until first query; racing first queries store the same value.
std::atomic<uint32_t> gX86Word{0};
// Only the detection-done bit: no feature of the other family exists here.
constexpr uint32_t kAltWord = 1;

inline bool Bit(uint32_t reg, int n) {
    return (reg >> n) & 1u;
}

#if defined(__x86_64__) || defined(__i386__)
uint64_t ReadXcr0() {
    uint32_t lo = 0, hi = 0;
    // Faults unless the system has enabled XSAVE, so the caller checks CPUID bit 27 first.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}
#endif

} // namespace

uint32_t ZSysCpuDetectX86() {
    uint32_t word = 1u << kZSysX86Detected;
#if defined(__x86_64__) || defined(__i386__)
    uint32_t maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf < 1) return word;
    uint32_t a = 0, b = 0, c1 = 0, d1 = 0;
    __cpuid(1, a, b, c1, d1);
    uint32_t b7 = 0, c7 = 0, d7 = 0;
    // Without leaf 7 these registers stay zero and its features read as absent.
    if (maxLeaf >= 7) __cpuid_count(7, 0, a, b7, c7, d7);

    bool sse2 = Bit(d1, 26) && Bit(d1, 24);
    uint64_t xcr0 = Bit(c1, 27) ? ReadXcr0() : 0;
    // CPU support is not enough: the system must also save the XMM and YMM registers, bits 1 and 2
    // of XCR0.
    bool avx = Bit(c1, 28) && Bit(c1, 27) && (xcr0 & 0x6) == 0x6;
    // The mask 0xE6 adds bits 5 to 7, the opmask and ZMM state.
    bool avx512 = Bit(b7, 16) && avx && (xcr0 & 0xE6) == 0xE6;

    auto set = [&word](int bit, bool on) { word |= uint32_t(on) << bit; };
    set(kZSysX86Ssse3, Bit(c1, 9) && sse2);
    set(kZSysX86Sse42, Bit(c1, 20) && sse2);
    set(kZSysX86Avx2, Bit(b7, 5) && avx);
    set(kZSysX86Pclmul, Bit(c1, 1) && sse2);
    set(kZSysX86Sse41, Bit(c1, 19) && sse2);
    set(kZSysX86AesNi, Bit(c1, 25) && sse2);
    set(kZSysX86Sha, Bit(b7, 29) && sse2);
    set(kZSysX86Avx, avx);
    set(kZSysX86Avx512F, avx512);
    set(kZSysX86Avx512BW, Bit(b7, 30) && avx512);
    set(kZSysX86Avx512VL, Bit(b7, 31) && avx512);
    set(kZSysX86Vaes, Bit(c7, 9) && avx);
    set(kZSysX86VpClmul, Bit(c7, 10) && avx);
    set(kZSysX86Bmi2, Bit(b7, 8));
    set(kZSysX86Adx, Bit(b7, 19));
#endif
    return word;
}

bool ZSysCpuHasX86Feature(int32_t bit) {
    if (bit < 1 || bit > 15) return false;
    // Relaxed order is enough because the word stands alone and guards no other data.
    uint32_t word = gX86Word.load(std::memory_order_relaxed);
    if (word == 0) {
        word = ZSysCpuDetectX86();
        gX86Word.store(word, std::memory_order_relaxed);
    }
    return Bit(word, bit);
}

bool ZSysCpuHasAltFeature(int32_t feature) {
    if (feature < 1 || feature > 6) return false;
    // Only bit 0 is set in kAltWord, so features 1 to 6 all read as false.
    return Bit(kAltWord, feature);
}
