// The P-256 field product, square, sum and difference for this processor:
// the MULX/ADX kernels where BMI2 and ADX are present (and not masked by
// ZCpu's test mask), else the portable 128-bit-product code of ZEcLimbs.
// Both give the same bytes; callers ask once per point operation, not per
// field operation.
#pragma once

#include <cstdint>

struct ZEcP256Kernels {
    void (*mul)(uint32_t* out, const uint32_t* a, const uint32_t* b);
    void (*sqr)(uint32_t* out, const uint32_t* a);
    void (*add)(uint32_t* out, const uint32_t* a, const uint32_t* b);
    void (*sub)(uint32_t* out, const uint32_t* a, const uint32_t* b);
};

const ZEcP256Kernels& ZEcP256KernelsForCpu();
// Each path by name, for tests that hold one against the other.
const ZEcP256Kernels& ZEcP256PortableKernels();
const ZEcP256Kernels& ZEcP256AdxKernels();
