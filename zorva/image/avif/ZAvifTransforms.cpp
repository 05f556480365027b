/*
 * Changes whole decoded pictures held as RGBA, four bytes a pixel. The alpha merge and the mirror
 * keep the layout, so they make the buffer unique and write into it. Crops and rotation fill a
 * second buffer and move it over the first at the end, which leaves the picture untouched when
 * memory fails. The clap crop and the rotation also store the new size through their width and
 * height pointers, and later steps must use that size.
 */
#include "ZAvifTransforms.h"

#include <cstring>

bool ZAvifMergeAlpha(ZBytes* colour, int32_t width, int32_t height, const ZBytes& alpha,
                     int32_t alphaWidth, int32_t alphaHeight, bool premultiplied) {
    if (!colour->MakeUnique()) return false;
    uint8_t* p = colour->WritableData();
    // Pixels outside the common area keep the alpha they had.
    int32_t w = width < alphaWidth ? width : alphaWidth;
    int32_t h = height < alphaHeight ? height : alphaHeight;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            p[(int64_t(y) * width + x) * 4 + 3] = alpha.Data()[(int64_t(y) * alphaWidth + x) * 4];
    if (!premultiplied) return true;
    // Runs over the whole picture, not just the merged area. Alpha 0 cannot divide and 255 changes
    // nothing, so both are skipped.
    int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; i++) {
        uint8_t* px = p + i * 4;
        uint32_t a = px[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; c++) {
            // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
            // colour byte above its alpha can pass 255 and is clamped.
            uint32_t v = (px[c] * 255u + a / 2) / a;
            px[c] = uint8_t(v > 255 ? 255 : v);
        }
    }
    return true;
}

bool ZAvifCropTopLeft(ZBytes* pixels, int32_t stride, int32_t width, int32_t height) {
    ZBytes out = ZBytes::WithSize(int32_t(int64_t(width) * height * 4), false);
    // Compared with the 64-bit product, so a size altered by the int32 cast is refused just like a
    // failed allocation.
    if (out.Size() != int64_t(width) * height * 4) return false;
    // Source rows start stride pixels apart and output rows width apart, hence one copy a row;
    // width must not exceed stride.
    for (int32_t y = 0; y < height; y++)
        memcpy(out.WritableData() + int64_t(y) * width * 4,
               pixels->Data() + int64_t(y) * stride * 4, size_t(width) * 4);
    *pixels = static_cast<ZBytes&&>(out);
    return true;
}

namespace {

// ((size - crop) * D + 2 * N) / (2 * D), rounded half away from zero, then
// kept inside 0 .. size - crop.
int64_t ClapEdge(int64_t size, int64_t crop, int32_t n, uint32_t d) {
    int64_t num = (size - crop) * int64_t(d) + 2 * int64_t(n);
    int64_t den = 2 * int64_t(d);
    // Half the denominator, with the sign of the numerator, turns the truncating division into
    // rounding: size 101, crop 60, offset 0 gives (41 + 1) / 2 = 21.
    num += num < 0 ? -int64_t(d) : int64_t(d);
    int64_t edge = num / den;
    if (edge < 0) edge = 0;
    // Keeps edge + crop inside the picture, which the row copies in ZAvifApplyClap rely on.
    if (edge > size - crop) edge = size - crop;
    return edge;
}

} // namespace

bool ZAvifApplyClap(ZBytes* pixels, int32_t* width, int32_t* height, const ZAvifProperty& clap) {
    const uint32_t* f = clap.clap;
    if (!f[1] || !f[3] || !f[5] || !f[7]) return true;
    uint32_t cw = f[0] / f[1], ch = f[2] / f[3];
    if (!cw || !ch || cw > uint32_t(*width) || ch > uint32_t(*height)) return true;
    int64_t x0 = ClapEdge(*width, cw, int32_t(f[4]), f[5]);
    int64_t y0 = ClapEdge(*height, ch, int32_t(f[6]), f[7]);
    // A full-size window leaves no margin, so both edges are 0 and the copy can be skipped.
    if (cw == uint32_t(*width) && ch == uint32_t(*height)) return true;
    ZBytes out = ZBytes::WithSize(int32_t(int64_t(cw) * ch * 4), false);
    if (out.Size() != int64_t(cw) * ch * 4) return false;
    for (uint32_t y = 0; y < ch; y++)
        memcpy(out.WritableData() + int64_t(y) * cw * 4,
               pixels->Data() + ((y0 + y) * *width + x0) * 4, size_t(cw) * 4);
    *pixels = static_cast<ZBytes&&>(out);
    *width = int32_t(cw);
    *height = int32_t(ch);
    return true;
}

bool ZAvifRotate(ZBytes* pixels, int32_t* width, int32_t* height, int angle) {
    if (angle == 0) return true;
    int32_t W = *width, H = *height;
    ZBytes out = ZBytes::WithSize(int32_t(int64_t(W) * H * 4), false);
    if (out.Size() != int64_t(W) * H * 4) return false;
    int32_t outW = angle & 1 ? H : W, outH = angle & 1 ? W : H;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(pixels->Data());
    uint32_t* dst = reinterpret_cast<uint32_t*>(out.WritableData());
    for (int32_t i = 0; i < outH; i++) {
        for (int32_t j = 0; j < outW; j++) {
            int32_t sr, sc;
            // Finds the source pixel for output row i, column j. With W = 3 and H = 2, output (0,
            // 0) reads row 0, column 2 for angle 1, the top right corner, and row 1, column 0 for
            // angle 3, the bottom left.
            if (angle == 1) {
                sr = j;
                sc = W - 1 - i;
            } else if (angle == 2) {
                sr = H - 1 - i;
                sc = W - 1 - j;
            } else {
                sr = H - 1 - j;
                sc = i;
            }
            dst[int64_t(i) * outW + j] = src[int64_t(sr) * W + sc];
        }
    }
    *pixels = static_cast<ZBytes&&>(out);
    *width = outW;
    *height = outH;
    return true;
}

bool ZAvifMirror(ZBytes* pixels, int32_t width, int32_t height, int axis) {
    if (!pixels->MakeUnique()) return false;
    uint32_t* p = reinterpret_cast<uint32_t*>(pixels->WritableData());
    if (axis == 1) {
        // The two indices close in from both ends, so the middle column of an odd width stays in
        // place.
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0, z = width - 1; x < z; x++, z--) {
                uint32_t t = p[int64_t(y) * width + x];
                p[int64_t(y) * width + x] = p[int64_t(y) * width + z];
                p[int64_t(y) * width + z] = t;
            }
        return true;
    }
    for (int32_t y = 0, z = height - 1; y < z; y++, z--)
        for (int32_t x = 0; x < width; x++) {
            uint32_t t = p[int64_t(y) * width + x];
            p[int64_t(y) * width + x] = p[int64_t(z) * width + x];
            p[int64_t(z) * width + x] = t;
        }
    return true;
}
