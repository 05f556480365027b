// The SVG rasteriser on arbitrary text: a drawing has the canvas it claims.
#include "ZSvg.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    int32_t w = 0, h = 0;
    ZBytes px;
    if (!ZRasterizeSvg(data, uint32_t(size), &w, &h, &px)) return 0;
    if (w < 1 || h < 1 || w > 2048 || h > 2048 || px.Size() != int64_t(w) * h * 4) abort();
    return 0;
}
