// The raw strip fallback on arbitrary bytes: what decodes has exactly
// width x height RGBA pixels.
#include "ZRawStrips.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    int32_t w = 0, h = 0;
    ZBytes pixels;
    if (ZDecodeRawStrips(data, int64_t(size), &w, &h, &pixels) &&
        pixels.Size() != int64_t(w) * h * 4)
        abort();
    return 0;
}
