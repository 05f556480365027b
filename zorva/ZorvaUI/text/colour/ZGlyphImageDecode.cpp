// PNG strikes to scaled BGRA through the image front end.
#include "ZAlloc.h"
#include "ZColourGlyph.h"
#include "ZColourStrike.h"
#include "ZImageDecode.h"

#include <cmath>

namespace {

constexpr int32_t kMaxSource = 4096;
// A double, so that the scaled size is compared before it is converted to an integer.
constexpr double kMaxTarget = 2048;

void ResamplePixel(const uint8_t* rgba, int32_t sw, double x0, double x1, double y0, double y1,
                   uint8_t* out) {
    // Colours are weighted by area times alpha, so transparent pixels do not tint the edges, while
    // alpha is averaged over area alone.
    double area = 0, weight = 0, c[3] = {0, 0, 0};
    for (int32_t sy = int32_t(y0); sy < y1; sy++) {
        // The part of source row sy inside the box. Shrinking 3 pixels to 2 gives boxes 1.5 wide:
        // the first takes all of pixel 0 and half of pixel 1.
        double hy = std::fmin(y1, sy + 1.0) - std::fmax(y0, double(sy));
        for (int32_t sx = int32_t(x0); sx < x1; sx++) {
            double a = hy * (std::fmin(x1, sx + 1.0) - std::fmax(x0, double(sx)));
            if (a <= 0) continue;
            const uint8_t* p = rgba + (int64_t(sy) * sw + sx) * 4;
            double w = a * p[3];
            area += a;
            weight += w;
            for (int32_t i = 0; i < 3; i++)
                c[i] += w * p[i];
        }
    }
    out[0] = out[1] = out[2] = out[3] = 0;
    // A fully transparent box has no weight to divide by and stays all zero.
    if (area <= 0 || weight <= 0) return;
    out[0] = uint8_t(c[2] / weight + 0.5); // red and blue change places
    out[1] = uint8_t(c[1] / weight + 0.5);
    out[2] = uint8_t(c[0] / weight + 0.5);
    // A box half at alpha 255 and half at 0 gives 127.5 + 0.5, stored as 128. Full alpha gives
    // 255.5, which the clamp holds at 255.
    double alpha = weight / area + 0.5;
    out[3] = uint8_t(alpha > 255 ? 255 : alpha);
}

} // namespace

void ZResampleBox(const uint8_t* rgba, int32_t sw, int32_t sh, uint8_t* bgra, int32_t dw,
                  int32_t dh) {
    // Source pixels per target pixel. Below 1 the image is enlarged and a box may lie within one
    // source pixel. The fmin calls below stop rounding from reaching past the last column or row.
    double fx = double(sw) / dw, fy = double(sh) / dh;
    for (int32_t y = 0; y < dh; y++)
        for (int32_t x = 0; x < dw; x++)
            ResamplePixel(rgba, sw, x * fx, std::fmin(sw, (x + 1) * fx), y * fy,
                          std::fmin(sh, (y + 1) * fy), bgra + (int64_t(y) * dw + x) * 4);
}

uint8_t* ZFontDecodeGlyphImage(const uint8_t* png, uint32_t length, float scale, int32_t* width,
                               int32_t* height) {
    *width = *height = 0;
    // Written as !(scale > 0) so that NaN is refused too.
    if (!png || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    int32_t w = 0, h = 0;
    ZBytes rgba;
    if (!ZDecodeImageRgba(png, length, ZString::FromCString("png"), &w, &h, &rgba)) return nullptr;
    // The resampler reads w * h * 4 bytes without checks of its own, so the buffer must have
    // exactly that size.
    if (w < 1 || h < 1 || w > kMaxSource || h > kMaxSource || rgba.Size() != int64_t(w) * h * 4)
        return nullptr;
    double tw = double(w) * scale, th = double(h) * scale;
    if (tw > kMaxTarget || th > kMaxTarget) return nullptr;
    // At least one pixel each way: 100 pixels at scale 0.001 round to 0 and become 1.
    int32_t dw = int32_t(std::fmax(1, std::round(tw))), dh = int32_t(std::fmax(1, std::round(th)));
    auto* out = static_cast<uint8_t*>(ZMalloc(uint64_t(dw) * dh * 4));
    if (!out) return nullptr;
    ZResampleBox(rgba.Data(), w, h, out, dw, dh);
    *width = dw;
    *height = dh;
    // The buffer now belongs to the caller.
    return out;
}

int32_t ZFontStrikeTarget(const ZFontInfo* font, int32_t glyph, float scale) {
    int32_t upem = ZFontUnitsPerEm(font);
    // The negated comparisons also catch NaN, and the upper bound keeps the conversion to int32_t
    // in range.
    if (upem == 0 || glyph <= 0 || !(scale > 0) || !(upem * scale < 1e6f)) return 0;
    // 2048 units at 0.01 make 20.48, so 20. Sizes under half a pixel give 0, which callers read as
    // no strike.
    return int32_t(upem * scale + 0.5f);
}

bool ZFontDecodeStrike(const ZFontInfo* font, const uint8_t* png, uint32_t length,
                       int32_t strikePpem, float scale, ZColourImage* out, float* factor) {
    *factor = float(ZFontUnitsPerEm(font)) * scale / float(strikePpem);
    out->pixels = ZFontDecodeGlyphImage(png, length, *factor, &out->width, &out->height);
    return out->pixels != nullptr;
}
