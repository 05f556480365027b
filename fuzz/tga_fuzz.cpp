// TGA on arbitrary bytes: the decode holds exactly width x height pixels.
#include "ZTgaFile.h"
#include "ZVarMap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZTgaFile f;
    if (!f.Parse(data, int32_t(size))) return 0;
    // Short files decode at their full size; keep each run small.
    ZBytes px =
        int64_t(f.Header().width) * f.Header().height <= (1 << 22) ? f.DecodeRgba() : ZBytes();
    if (px.Size() > 0 && px.Size() != int64_t(f.Header().width) * f.Header().height * 4) abort();
    if (!f.Serialize().Equals(ZBytes::FromData(data, uint32_t(size)))) abort();
    if (ZVarMap* map = f.Describe()) map->Release();
    return 0;
}
