/*
 * Answers whether a processor feature may be used. The x86 queries combine the system's detection
 * with a process-wide mask in which a set bit hides its feature; the Alt queries ignore that mask.
 * SetTestMask affects later queries only, so answers already taken stay as they were.
 */
#include "ZCpu.h"

#include "ZSysCpu.h"

#include <atomic>

namespace {

// Relaxed order is enough, as the mask guards no other data.
std::atomic<uint32_t> gTestMask{0};

bool Allowed(uint32_t feature) {
    return (gTestMask.load(std::memory_order_relaxed) & feature) == 0;
}

} // namespace

namespace ZCpu {

bool HasSsse3() {
    return Allowed(kSsse3) && ZSysCpuHasX86Feature(kZSysX86Ssse3);
}
bool HasAvx2() {
    return Allowed(kAvx2) && ZSysCpuHasX86Feature(kZSysX86Avx2);
}
bool HasPclmul() {
    return Allowed(kPclmul) && ZSysCpuHasX86Feature(kZSysX86Pclmul);
}
bool HasAesNi() {
    return Allowed(kAesNi) && ZSysCpuHasX86Feature(kZSysX86AesNi);
}

bool HasShaNi() {
    // Asking through HasSsse3 means that masking kSsse3 turns this off too.
    return Allowed(kShaNi) && ZSysCpuHasX86Feature(kZSysX86Sha) && HasSsse3() &&
           ZSysCpuHasX86Feature(kZSysX86Sse41);
}

bool HasBmi2Adx() {
    return Allowed(kBmi2Adx) && ZSysCpuHasX86Feature(kZSysX86Bmi2) &&
           ZSysCpuHasX86Feature(kZSysX86Adx);
}

bool HasAltAes() {
    return ZSysCpuHasAltFeature(kZSysAltAes);
}
bool HasAltSha1() {
    return ZSysCpuHasAltFeature(kZSysAltSha1);
}
bool HasAltSha256() {
    return ZSysCpuHasAltFeature(kZSysAltSha256);
}
bool HasAltSha512() {
    return ZSysCpuHasAltFeature(kZSysAltSha512);
}
bool HasAltGhash() {
    return ZSysCpuHasAltFeature(kZSysAltPmull);
}

uint32_t SetTestMask(uint32_t mask) {
    // The old mask is returned, so a caller can restore it afterwards.
    return gTestMask.exchange(mask & kAllFeatures, std::memory_order_relaxed);
}

uint32_t TestMask() {
    return gTestMask.load(std::memory_order_relaxed);
}

} // namespace ZCpu
