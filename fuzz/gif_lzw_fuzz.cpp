// GIF files and both LZW decoders on arbitrary bytes. The first byte picks
// GIF file, GIF codes or TIFF codes.
#include "ZGifFile.h"
#include "ZLzw.h"
#include "ZVarMap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const uint8_t* d = data + 1;
    int32_t n = int32_t(size - 1);
    if (data[0] % 3 == 1) {
        // With a wanted size, decoding stops within one string (shorter than
        // the 4,096-entry table) of it.
        int64_t enough = data[0] & 0x40 ? 64 : 0;
        ZBytes out = ZLzwDecodeGif(d, n, 2 + data[0] / 3 % 7, data[0] & 0x80 ? 0 : 4096, enough);
        if (!(data[0] & 0x80) && out.Size() > 4096) abort();
        if (enough > 0 && out.Size() >= enough + 4096) abort();
        return 0;
    }
    if (data[0] % 3 == 2) {
        ZBytes out = ZLzwDecodeTiff(d, n, data[0] & 0x80 ? 0 : 4096);
        if (!(data[0] & 0x80) && out.Size() > 4096) abort();
        return 0;
    }
    ZGifFile f;
    if (!f.Parse(d, n)) return 0;
    for (int32_t frame = 0; frame < 4; frame++) {
        int32_t w = 0, h = 0;
        ZBytes px = f.DecodeFrameRgba(frame);
        if (px.Size() > 0 &&
            (!f.FrameInfo(frame, nullptr, nullptr, &w, &h) || px.Size() != int64_t(w) * h * 4))
            abort();
    }
    ZBytes out = f.Serialize();
    ZGifFile again;
    if (out.Size() > 0 && !again.Parse(out.Data(), out.Size())) abort();
    if (ZVarMap* map = f.Describe()) map->Release();
    return 0;
}
