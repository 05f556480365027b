// BT.601 limited-range YUV to RGBA with point-sampled chroma. Whole groups
// of 8 pixels use 13-bit weights, the pixels after the last group 16-bit
// weights; both are part of the output.
#include "ZVp8Frame.h"

namespace {

uint8_t Clamp255(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Convert13(int32_t y, int32_t u, int32_t v, uint8_t* out) {
    int32_t l = 9536 * (y - 16);
    out[0] = Clamp255((l + 13074 * (v - 128) + 4096) >> 13);
    out[1] = Clamp255((l - 3203 * (u - 128) - 6660 * (v - 128) + 4096) >> 13);
    out[2] = Clamp255((l + 16532 * (u - 128) + 4096) >> 13);
    out[3] = 255;
}

void Convert16(int32_t y, int32_t u, int32_t v, uint8_t* out) {
    int32_t l = 76284 * y;
    out[0] = Clamp255((l + 104595 * v - 14575936) >> 16);
    out[1] = Clamp255((l - 25624 * u - 53281 * v + 8912064) >> 16);
    out[2] = Clamp255((l + 132252 * u - 18116032) >> 16);
    out[3] = 255;
}

void ConvertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width, uint8_t* out) {
    int32_t grouped = width & ~7;
    int32_t x = 0;
    for (; x < grouped; x++, out += 4)
        Convert13(y[x], u[x >> 1], v[x >> 1], out);
    for (; x < width; x++, out += 4)
        Convert16(y[x], u[x >> 1], v[x >> 1], out);
}

} // namespace

void ZVp8ConvertToRgba(const ZVp8Frame& f, uint8_t* out) {
    int32_t w = f.header.width;
    for (int32_t row = 0; row < f.header.height; row++) {
        int32_t uvRow = (row >> 1) * f.uvStride;
        ConvertRow(f.y + row * f.yStride, f.u + uvRow, f.v + uvRow, w, out + int64_t(row) * w * 4);
    }
}
