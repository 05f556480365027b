// Processor feature queries of the platform layer.
//
// The x86 feature word is detected once (CPUID, and XGETBV when the OS uses
// XSAVE) and cached process-wide; bit 0 marks detection done. Queries for
// another processor family always answer false on this build.
#pragma once

#include <cstdint>

// Bits of the x86 feature word.
enum ZSysX86Feature : int32_t {
    kZSysX86Detected = 0,
    kZSysX86Ssse3 = 1,
    kZSysX86Sse42 = 2,
    kZSysX86Avx2 = 3,
    kZSysX86Pclmul = 4,
    kZSysX86Sse41 = 5,
    kZSysX86AesNi = 6,
    kZSysX86Sha = 7,
    kZSysX86Avx = 8,
    kZSysX86Avx512F = 9,
    kZSysX86Avx512BW = 10,
    kZSysX86Avx512VL = 11,
    kZSysX86Vaes = 12,
    kZSysX86VpClmul = 13,
    kZSysX86Bmi2 = 14,
    kZSysX86Adx = 15,
};

// Features of the other processor family (never available here).
enum ZSysAltFeature : int32_t {
    kZSysAltAes = 1,
    kZSysAltSha1 = 2,
    kZSysAltSha256 = 3,
    kZSysAltSha512 = 4,
    kZSysAltPmull = 6,
};

// Runs detection and returns the feature word (bit 0 always set).
uint32_t ZSysCpuDetectX86();
// One bit (1..15) of the cached word; false for any other bit.
bool ZSysCpuHasX86Feature(int32_t bit);
// Feature 1..6 of the other family: always false on x86-64.
bool ZSysCpuHasAltFeature(int32_t feature);
