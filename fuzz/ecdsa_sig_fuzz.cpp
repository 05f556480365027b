// DER signatures from the network: decoding must never read out of bounds,
// and whatever decodes must encode back to the same bytes (strict DER has
// one encoding per value).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZEcdsaSig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 400) return 0;
    const int32_t widths[] = {32, 48, 66, 1 + data[0] % 124};
    for (int32_t width : widths) {
        uint8_t r[124], s[124], der[260];
        if (!ZEcdsaSig::FromDer(data + 1, (int32_t)size - 1, r, s, width)) continue;
        int32_t n = ZEcdsaSig::ToDer(r, s, width, der);
        if (n != (int32_t)size - 1 || std::memcmp(der, data + 1, n) != 0) std::abort();
    }
    return 0;
}
