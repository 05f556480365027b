// ICC profiles on arbitrary bytes applied to a fixed picture: never reads
// outside the profile, never touches alpha.
#include "ZColorManagement.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    uint8_t pixels[300 * 4];
    for (size_t i = 0; i < sizeof pixels; ++i)
        pixels[i] = uint8_t(i * 7);
    // Exact encoding for the first 100 pixels, the table for all 300.
    ZIccApplyProfile(data, int64_t(size), pixels, 100);
    ZIccApplyProfile(data, int64_t(size), pixels, 300);
    for (size_t i = 3; i < sizeof pixels; i += 4)
        if (pixels[i] != uint8_t(i * 7)) abort();
    return 0;
}
