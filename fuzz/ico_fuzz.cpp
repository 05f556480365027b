// ICO and CUR on arbitrary bytes: every entry decode holds exactly the size it reports.
#include "ZIcoFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZIcoFile f;
    if (!f.Parse(data, int32_t(size))) return 0;
    for (int32_t i = 0; i < f.Count() && i < 8; i++) {
        int32_t w = 0, h = 0;
        ZBytes px = f.DecodeEntryRgba(i, &w, &h);
        if (px.Size() > 0 && px.Size() != int64_t(w) * h * 4) abort();
    }
    return 0;
}
