// "ALPH" chunks: a raw or lossless-coded alpha plane, then its filter.
#include "ZAlloc.h"
#include "ZImageEndian.h"
#include "ZImageLimits.h"
#include "ZVp8lDecoder.h"
#include "ZVp8lDistance.h"
#include "ZWebpCodecs.h"

#include <cstring>

namespace {

enum Filter { kNone = 0, kHorizontal = 1, kVertical = 2, kGradient = 3 };

uint8_t Gradient(int32_t left, int32_t above, int32_t aboveLeft) {
    int32_t v = left + above - aboveLeft;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Unfilter(int32_t filter, int32_t w, int32_t h, uint8_t* a) {
    if (filter == kNone) return;
    for (int32_t x = 1; x < w; x++)
        a[x] = uint8_t(a[x] + a[x - 1]);
    for (int32_t y = 1; y < h; y++) {
        uint8_t* row = a + int64_t(y) * w;
        const uint8_t* up = row - w;
        row[0] = uint8_t(row[0] + up[0]);
        for (int32_t x = 1; x < w; x++) {
            uint8_t pred = filter == kHorizontal ? row[x - 1]
                           : filter == kVertical ? up[x]
                                                 : Gradient(row[x - 1], up[x], up[x - 1]);
            row[x] = uint8_t(row[x] + pred);
        }
    }
}

uint32_t* DecodeStream(const uint8_t* data, int32_t size, int32_t w, int32_t h) {
    ZBitReader r;
    r.Init(data, size, false);
    return ZVp8lDecodeImageStream(&r, w, h, nullptr, 0);
}

// A full "VP8L" header of the same size, accepted in front of the stream.
bool HasOwnHeader(const uint8_t* data, int32_t size, int32_t w, int32_t h) {
    if (size <= 5 || data[0] != 0x2f) return false;
    uint32_t v = ZImageLe32(data + 1);
    return int32_t(v & 0x3fff) + 1 == w && int32_t(v >> 14 & 0x3fff) + 1 == h && (v >> 29) == 0;
}

bool DecodeLossless(const uint8_t* data, int32_t size, int32_t w, int32_t h, uint8_t* plane) {
    uint32_t* argb = DecodeStream(data, size, w, h);
    if (!argb && HasOwnHeader(data, size, w, h)) argb = DecodeStream(data + 5, size - 5, w, h);
    if (!argb) return false;
    int64_t n = int64_t(w) * h;
    for (int64_t i = 0; i < n; i++)
        plane[i] = uint8_t(argb[i] >> 8);
    ZFree(argb);
    return true;
}

} // namespace

bool ZWebpApplyAlpha(const uint8_t* payload, int32_t size, int32_t width, int32_t height,
                     uint8_t* pixels) {
    ZVp8lBuildDistanceTable();
    if (!payload || !pixels || size <= 0 || !ZImageSizeAllowed(width, height)) return false;
    int32_t compression = payload[0] & 3;
    int32_t filter = payload[0] >> 2 & 3;
    if (compression > 1) return false;
    int64_t n = int64_t(width) * height;
    const uint8_t* data = payload + 1;
    int32_t rest = size - 1;
    if (compression == 0 && rest < n) return false;
    if (compression == 1 && rest < 1) return false;
    uint8_t* plane = static_cast<uint8_t*>(ZMalloc(uint64_t(n)));
    if (!plane) return false;
    bool ok = true;
    if (compression == 0)
        memcpy(plane, data, size_t(n));
    else
        ok = DecodeLossless(data, rest, width, height, plane);
    if (ok) {
        Unfilter(filter, width, height, plane);
        for (int64_t i = 0; i < n; i++)
            pixels[i * 4 + 3] = plane[i];
    }
    ZFree(plane);
    return ok;
}
