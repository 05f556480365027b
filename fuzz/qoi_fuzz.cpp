// QOI on arbitrary bytes: what decodes encodes and decodes again to the same pixels.
#include "ZQoiFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZQoiFile f;
    if (!f.Parse(data, int32_t(size))) return 0;
    ZBytes out = f.Serialize();
    ZQoiFile again;
    if (!again.Parse(out.Data(), out.Size()) || !again.Pixels().Equals(f.Pixels())) abort();
    return 0;
}
