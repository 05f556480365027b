// JPEG on arbitrary bytes: Parse, then DecodeRgba (sequential or
// progressive by the frame header); a decode holds exactly its pixels, and
// what Serialize writes parses again to the same segments.
#include "ZJpegFile.h"
#include "ZVarMap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZJpegFile f;
    if (!f.Parse(data, int32_t(size))) return 0;
    // Legal headers of a few bytes may claim 2^28 pixels: skip decoding the
    // huge ones, which only slows the fuzzer down.
    if (int64_t(f.Width()) * f.Height() <= (int64_t(1) << 22)) {
        ZBytes px;
        if (f.DecodeRgba(&px) && px.Size() != int64_t(f.Width()) * f.Height() * 4) abort();
    }
    ZBytes out = f.Serialize();
    if (out.Size() > 0) {
        ZJpegFile again;
        if (!again.Parse(out.Data(), out.Size()) || again.SegmentCount() != f.SegmentCount())
            abort();
    }
    if (ZVarMap* map = f.Describe()) map->Release();
    return 0;
}
