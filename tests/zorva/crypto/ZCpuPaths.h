// Runs a test body once per instruction-set path, so every vector is checked
// on the accelerated code and on the portable code.
#pragma once

#include "ZCpu.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace ztest {

// The mask of `features` this processor really has.
inline uint32_t PresentCpuFeatures(uint32_t features) {
    uint32_t saved = ZCpu::SetTestMask(0);
    uint32_t present = 0;
    if ((features & ZCpu::kSsse3) && ZCpu::HasSsse3()) present |= ZCpu::kSsse3;
    if ((features & ZCpu::kAvx2) && ZCpu::HasAvx2()) present |= ZCpu::kAvx2;
    if ((features & ZCpu::kPclmul) && ZCpu::HasPclmul()) present |= ZCpu::kPclmul;
    if ((features & ZCpu::kAesNi) && ZCpu::HasAesNi()) present |= ZCpu::kAesNi;
    if ((features & ZCpu::kShaNi) && ZCpu::HasShaNi()) present |= ZCpu::kShaNi;
    if ((features & ZCpu::kBmi2Adx) && ZCpu::HasBmi2Adx()) present |= ZCpu::kBmi2Adx;
    ZCpu::SetTestMask(saved);
    return present;
}

// Calls body(pathName) once for every subset of the `features` present on
// this processor masked off: with { kShaNi } that is the SHA-NI path and the
// portable path; with { kAvx2 | kSsse3 } four runs. The mask is cleared
// afterwards. pathName reads like "masked 0x10" for use in failure messages.
template <typename Body>
void ForEachCpuPath(uint32_t features, Body body) {
    uint32_t present = PresentCpuFeatures(features);
    // Walk the subsets of `present`, the empty mask (everything on) first.
    uint32_t mask = 0;
    do {
        ZCpu::SetTestMask(mask);
        char name[32];
        snprintf(name, sizeof name, "masked 0x%02x", mask);
        body(std::string(name));
        mask = (mask - present) & present;
    } while (mask != 0);
    ZCpu::SetTestMask(0);
}

} // namespace ztest
