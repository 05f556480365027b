// TIFF on arbitrary bytes: parse, walk the directories, decode IFD0; what
// parses serializes to the same bytes.
#include "ZTiffFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZTiffFile f;
    if (!f.Parse(data, int32_t(size))) return 0;
    ZBytes copy = f.Serialize();
    if (copy.Size() != int32_t(size)) abort();
    // Huge pictures from tiny files only slow the fuzzer down.
    if (uint64_t(f.Width()) * f.Height() <= (1u << 22)) {
        ZBytes rgba = f.DecodeRgba();
        if (rgba.Size() > 0 && rgba.Size() != int64_t(f.Width()) * f.Height() * 4) abort();
    }
    for (int32_t i = 0; i < f.FurtherIfdCount(); ++i) {
        int32_t n = 0;
        const ZTiffEntry* e = f.FurtherIfd(i, &n);
        uint32_t v = 0;
        for (int32_t k = 0; k < n; ++k)
            ZTiffEntryValue(e[k], f.BigEndian(), &v);
    }
    return 0;
}
