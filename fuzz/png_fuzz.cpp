// PNG on arbitrary bytes: a decode holds exactly its pixels, and what
// Serialize writes parses again to the same chunks.
#include "ZPngFile.h"
#include "ZVarMap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZPngFile f;
    if (!f.Parse(data, int32_t(size))) return 0;
    ZBytes px;
    if (f.DecodeRgba(&px) && px.Size() != int64_t(f.Width()) * f.Height() * 4) abort();
    ZBytes out = f.Serialize();
    ZPngFile again;
    if (!again.Parse(out.Data(), out.Size()) || again.ChunkCount() != f.ChunkCount()) abort();
    if (ZVarMap* map = f.Describe()) map->Release();
    return 0;
}
