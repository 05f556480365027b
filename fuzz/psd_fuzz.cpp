// PSD and PSB composites on arbitrary bytes.
#include "ZPsd.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    int32_t w = 0, h = 0;
    ZBytes px;
    if (ZPsdDecodeRgba(data, int64_t(size), &w, &h, &px) && px.Size() != int64_t(w) * h * 4)
        abort();
    return 0;
}
