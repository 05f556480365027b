// The lossy decoder alone on a "VP8 " payload; frames above 64 kpx are left
// out so each input stays quick.
#include "ZWebpCodecs.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 11 || size > (1 << 20)) return 0;
    uint32_t w = (data[6] | data[7] << 8) & 0x3fff, h = (data[8] | data[9] << 8) & 0x3fff;
    if (uint64_t(w) * h > (uint64_t(1) << 16)) return 0;
    ZBytes px;
    int32_t width = 0, height = 0;
    if (ZVp8Decode(data, int32_t(size), &px, &width, &height) &&
        (width != int32_t(w) || height != int32_t(h) || px.Size() != int64_t(w) * h * 4))
        abort();
    return 0;
}
