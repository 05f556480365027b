// The lossless decoder alone on a "VP8L" payload, and the same bytes as an
// "ALPH" payload of a small picture.
#include "ZImageEndian.h"
#include "ZWebpCodecs.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1 << 20)) return 0;
    int32_t n = int32_t(size);
    uint32_t v = ZImageLe32(data + 1);
    uint64_t pixels = uint64_t((v & 0x3fff) + 1) * ((v >> 14 & 0x3fff) + 1);
    if (pixels <= (uint64_t(1) << 22)) {
        ZBytes px;
        int32_t w = 0, h = 0;
        if (ZVp8lDecode(data, n, &px, &w, &h) && px.Size() != int64_t(w) * h * 4) abort();
    }
    int32_t w = 1 + data[1] % 64, h = 1 + data[2] % 64;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    ZWebpApplyAlpha(data + 3, n - 3, w, h, rgba.data());
    return 0;
}
