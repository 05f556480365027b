// BMP on arbitrary bytes: decode, write back, and the written file parses
// and decodes to the same pixels.
#include "ZBmpFile.h"
#include "ZVarMap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZBmpFile f;
    if (!f.Parse(data, int32_t(size))) return 0;
    // Short files decode at their full size; keep each run small.
    int64_t rows = f.Height() < 0 ? -int64_t(f.Height()) : f.Height();
    ZBytes px = int64_t(f.Width()) * rows <= (1 << 22) ? f.DecodeRgba() : ZBytes();
    ZBytes out = f.Serialize();
    ZBmpFile again;
    if (out.Size() > 0 && !again.Parse(out.Data(), out.Size())) abort();
    if (out.Size() > 0 && px.Size() > 0 && !again.DecodeRgba().Equals(px)) abort();
    if (ZVarMap* map = f.Describe()) map->Release();
    return 0;
}
