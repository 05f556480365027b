// Whole AVIF files to RGBA on arbitrary bytes (seed it with the committed
// avifenc files): a success hands over exactly width x height pixels within
// the pixel limit, and a second decode of the same bytes gives the same
// pixels.
#include "ZAv1Decode.h"
#include "ZAvifFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    // Keep frames small: the default limit lets one frame take gigabytes.
    ZAv1MaxPixels = 1 << 20;
    ZAvifMaxPixels = 1 << 20;
    ZBytes first, second;
    int32_t w = 0, h = 0, w2 = 0, h2 = 0;
    if (!ZAvifDecode(data, int64_t(size), &first, &w, &h)) {
        if (w != 0 || h != 0) abort();
        return 0;
    }
    if (w <= 0 || h <= 0 || int64_t(w) * h > ZAvifMaxPixels) abort();
    if (first.Size() != int64_t(w) * h * 4) abort();
    if (!ZAvifDecode(data, int64_t(size), &second, &w2, &h2)) abort();
    if (w2 != w || h2 != h || memcmp(first.Data(), second.Data(), size_t(first.Size())) != 0)
        abort();
    return 0;
}
