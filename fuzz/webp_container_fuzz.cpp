// WebP files on arbitrary bytes: parse, describe, walk the animation and
// decode. What parses writes back byte for byte.
#include "ZImageEndian.h"
#include "ZVarMap.h"
#include "ZWebpAnimation.h"
#include "ZWebpFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Large declared canvases only slow the fuzzer down.
bool SmallEnough(const ZWebpFile& f) {
    return uint64_t(f.Header().width) * f.Header().height <= (uint64_t(1) << 22);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    int32_t n = int32_t(size);
    ZWebpAnimInfo info;
    ZWebpFrameInfo frames[4];
    ZWebpReadAnimation(data, n, &info, frames, 4);
    ZWebpFile f;
    if (!f.Parse(data, n)) return 0;
    ZBytes out = f.Serialize();
    if (out.Size() != n || memcmp(out.Data(), data, size) != 0) abort();
    if (ZVarMap* map = f.Describe()) map->Release();
    if (!SmallEnough(f)) return 0;
    ZBytes px;
    int32_t w = 0, h = 0;
    if (f.DecodeRgba(&px, &w, &h) && px.Size() != int64_t(w) * h * 4) abort();
    return 0;
}
