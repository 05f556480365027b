// Processor features that choose between the portable code and an
// instruction-set path. Asked at every call of a block function: each
// predicate reads the platform layer's cached feature word.
#pragma once

#include <cstdint>

namespace ZCpu {

bool HasSsse3();
// AVX2 with the operating system saving the YMM state.
bool HasAvx2();
bool HasPclmul();
bool HasAesNi();
// SHA extensions together with SSSE3 and SSE4.1, which their paths also use.
bool HasShaNi();
// MULX (BMI2) together with ADCX and ADOX (ADX): two carry chains at once.
bool HasBmi2Adx();

// Cryptographic instructions of another processor family. This build has no
// paths for them, so these are always false.
bool HasAltAes();
bool HasAltSha1();
bool HasAltSha256();
bool HasAltSha512();
bool HasAltGhash();

// Test-only feature mask, so tests can run every vector on every path.
// Features whose bit is set read as absent on every thread until the mask is
// changed again; 0 (the default) leaves what the processor offers. Masking
// kSsse3 also masks kShaNi. Product code never sets it.
enum Feature : uint32_t {
    kSsse3 = 1u << 0,
    kAvx2 = 1u << 1,
    kPclmul = 1u << 2,
    kAesNi = 1u << 3,
    kShaNi = 1u << 4,
    kBmi2Adx = 1u << 5,
    kAllFeatures = 0x3f, // forces the portable code everywhere
};
// Sets the mask and returns the previous one.
uint32_t SetTestMask(uint32_t mask);
uint32_t TestMask();

} // namespace ZCpu
