// JPEG on arbitrary bytes: Parse, then DecodeRgba (sequential or
// progressive by the frame header); a decode holds exactly its pixels, and
// what Serialize writes parses again to the same segments, payloads and
// scan bytes, and writes the same bytes again.
#include "ZJpegFile.h"
#include "ZVarMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool SameBytes(const ZBytes& a, const ZBytes& b) {
    return a.Size() == b.Size() &&
           (a.Size() == 0 || memcmp(a.Data(), b.Data(), size_t(a.Size())) == 0);
}

bool SameSegments(const ZJpegFile& a, const ZJpegFile& b) {
    if (a.SegmentCount() != b.SegmentCount() || !SameBytes(a.FirstScan(), b.FirstScan()))
        return false;
    for (int32_t i = 0; i < a.SegmentCount(); i++) {
        const ZJpegSegment &x = a.Segment(i), &y = b.Segment(i);
        if (x.marker != y.marker || !SameBytes(x.payload, y.payload) || !SameBytes(x.scan, y.scan))
            return false;
    }
    return true;
}

} // namespace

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
        if (!again.Parse(out.Data(), out.Size()) || !SameSegments(f, again) ||
            !SameBytes(again.Serialize(), out))
            abort();
    }
    if (ZVarMap* map = f.Describe()) map->Release();
    return 0;
}
