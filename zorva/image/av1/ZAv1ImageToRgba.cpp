// RGBA from the decoded planes. Every per-sample reduction (luma to its
// 14-bit scaled value, chroma to whole 8-bit steps, grey levels) is a
// table over the bit depth's sample values, so a pixel costs three lookups
// and the matrix.
#include "ZAv1ImageToRgba.h"

#include "ZAlloc.h"
#include "ZAv1RgbaRow.h"

namespace {

struct Factors {
    int32_t kr, gb, gr, bb; // Cr to R, Cb to G, Cr to G, Cb to B, times 16384
};

// The factors are rounded to 14 fractional bits, so 1.5748 becomes 25802. Both green factors are
// negative, which lets ConvertRow add every term. Any matrix value without its own line gets the
// last set; for identity (0) that set is filled in but goes unused.
Factors MatrixFactors(int32_t matrix) {
    if (matrix == 1) return {25802, -3069, -7670, 30402};
    if (matrix == 9 || matrix == 10) return {24160, -2696, -9361, 30825};
    return {22970, -5638, -11700, 29032};
}

// The reductions of one bit depth and range, indexed by sample value.
struct Tables {
    // 4096 entries cover 12 bits, the deepest depth Prepare admits. FillTables writes only entries
    // 0 to maxV, so an index must be clamped to maxV before a lookup.
    int32_t luma[4096];   // Y' (times 16384)
    int32_t chroma[4096]; // Cb' or Cr' in 8-bit steps around 0
    uint8_t grey[4096];   // a level taken as grey
};

// The limited-range bounds are the 8-bit ones shifted up: at 10 bits black is 64, the luma range
// 876 and the chroma range 896. Level 940 then gives grey (876 * 255 + 438) / 876 = 255.
void FillTables(Tables* t, int bitDepth, bool full) {
    int shift = bitDepth - 8;
    int64_t maxV = (1 << bitDepth) - 1, half = maxV >> 1, black = 16 << shift;
    int64_t lumaRange = 219 << shift, chromaRange = 224 << shift, mid = 1 << (bitDepth - 1);
    for (int64_t v = 0; v <= maxV; v++) {
        int64_t grey, luma, chroma;
        if (!full) {
            grey = ((v - black) * 255 + lumaRange / 2) / lumaRange;
            // 4177920 is 255 * 16384. Luma is left unclamped, negative below black, because the
            // chroma term may still bring the sum back into range; ToByte clamps at the end.
            luma = ((v - black) * 4177920 + lumaRange / 2) / lumaRange;
            // The division truncates towards zero, so the steps are symmetric: at 8 bits, samples
            // 240 and 16 give 127 and -127.
            chroma = (v - mid) * 255 / chromaRange;
        } else if (bitDepth == 8) {
            grey = v;
            luma = v * 16384;
            chroma = v - 128;
        } else {
            grey = (half + v * 255) / maxV;
            // The product needs 64 bits: at 12 bits 4095 * 4177920 is about 1.7e10.
            luma = (v * 4177920 + half) / maxV;
            chroma = (v - mid) * 255 / maxV;
        }
        t->grey[v] = uint8_t(grey < 0 ? 0 : grey > 255 ? 255 : grey);
        t->luma[v] = int32_t(luma);
        t->chroma[v] = int32_t(chroma);
    }
}

// Rounds the 14-bit fixed-point value to nearest, halves away from zero, without shifting a
// negative number: 8191 gives 0, 8192 gives 1 and -8192 gives -1. Only then is it clamped to a
// byte.
uint8_t ToByte(int32_t v) {
    int32_t r = v >= 0 ? (v + 8192) >> 14 : -((8192 - v) >> 14);
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

struct PlaneView {
    const uint16_t* samples;
    int32_t width, height, stride;
};

// Strides count samples, while Size() is compared in bytes, hence the factor 2. The last row must
// be present at its full stride too. The view is filled in even on failure, so its samples may be
// read only after true.
bool View(const ZAv1Image& image, int p, PlaneView* v) {
    v->samples = reinterpret_cast<const uint16_t*>(image.planes[p].Data());
    v->width = image.planeWidth[p];
    v->height = image.planeHeight[p];
    v->stride = image.planeStride[p];
    return v->width > 0 && v->height > 0 && v->stride >= v->width &&
           int64_t(v->stride) * v->height * 2 <= image.planes[p].Size();
}

// Borrows the image and the tables. The two row buffers belong to ZAv1ImageToRgba, which allocates
// and frees them; each holds one picture width of samples and is overwritten for every row.
struct Conversion {
    const ZAv1Image* image;
    PlaneView y, u, v;
    const Tables* tables;
    Factors f;
    bool identity, grey, full8;
    int32_t maxV;
    uint16_t* cb; // one row of chroma at luma positions
    uint16_t* cr;
};

// The chroma row at luma positions: the plane's own row when it covers the
// picture unsubsampled, else `buffer` filled.
const uint16_t* SampleRow(const Conversion& c, const PlaneView& plane, int32_t y,
                          uint16_t* buffer) {
    const ZAv1Image& im = *c.image;
    if (!im.subsamplingX && !im.subsamplingY && plane.width >= im.width &&
        plane.height >= im.height)
        return plane.samples + int64_t(y) * plane.stride;
    for (int32_t x = 0; x < im.width; x++)
        buffer[x] = uint16_t(
            ZAv1SampleChroma(plane.samples, plane.width, plane.height, plane.stride, x, y, im.width,
                             im.height, im.subsamplingX, im.subsamplingY, im.chromaSamplePosition));
    return buffer;
}

void ConvertRow(const Conversion& c, int32_t y, uint8_t* out) {
    const Tables& t = *c.tables;
    const uint16_t* luma = c.y.samples + int64_t(y) * c.y.stride;
    int32_t width = c.image->width, maxV = c.maxV;
    // A 16-bit sample can exceed its bit depth. Clamping keeps the index within the filled part of
    // the tables, so 300 at 8 bits reads entry 255.
    auto at = [maxV](int32_t v) { return v > maxV ? maxV : v; };
    // Grey must return before chroma is touched: Prepare leaves the u and v views unset for
    // monochrome pictures.
    if (c.grey) {
        for (int32_t x = 0; x < width; x++, out += 4)
            out[0] = out[1] = out[2] = t.grey[at(luma[x])], out[3] = 255;
        return;
    }
    const uint16_t* cbRow = SampleRow(c, c.u, y, c.cb);
    const uint16_t* crRow = SampleRow(c, c.v, y, c.cr);
    // At 8-bit full range the reductions are just v * 16384 and v - 128, so this path takes raw
    // samples and no tables. All factors are below 32768 in magnitude, so the int16_t casts are
    // exact.
    if (c.full8) {
        ZAv1RgbaRowFull8(luma, cbRow, crRow, width,
                         {int16_t(c.f.kr), int16_t(c.f.gb), int16_t(c.f.gr), int16_t(c.f.bb)}, out);
        return;
    }
    for (int32_t x = 0; x < width; x++, out += 4) {
        int32_t cb = at(cbRow[x]), cr = at(crRow[x]);
        if (c.identity) {
            // Identity carries the colours directly: the Cr plane is red, luma green and Cb blue.
            // The grey table only scales them to 8 bits.
            out[0] = t.grey[cr], out[1] = t.grey[at(luma[x])], out[2] = t.grey[cb];
        } else {
            int32_t l = t.luma[at(luma[x])], u = t.chroma[cb], v = t.chroma[cr];
            // Example at 8-bit limited range with the default factors: Y 126 gives 2098499 and Cr
            // 168 gives 45, so the sum is 2098499 + 22970 * 45 = 3132149 and red is 191.
            out[0] = ToByte(l + c.f.kr * v);
            out[1] = ToByte(l + c.f.gb * u + c.f.gr * v);
            out[2] = ToByte(l + c.f.bb * u);
        }
        out[3] = 255;
    }
}

// The bound on pixels * 4 is what lets Convert compute its byte count in int32_t. Without a
// positive ZAv1MaxPixels the limit is 2^28 pixels, such as 16384 x 16384.
bool SizeAllowed(const ZAv1Image& image) {
    if (image.width < 1 || image.height < 1 || image.width > 65536 || image.height > 65536)
        return false;
    int64_t pixels = int64_t(image.width) * image.height;
    int64_t limit = ZAv1MaxPixels > 0 ? ZAv1MaxPixels : int64_t(1) << 28;
    return pixels <= limit && pixels * 4 <= 2147483647;
}

// Needs c->grey set beforehand, since that decides whether the chroma planes are checked. Luma
// must cover the picture, but chroma may be smaller, as SampleRow upsamples it.
bool Prepare(const ZAv1Image& image, Conversion* c) {
    if (!SizeAllowed(image)) return false;
    if (image.bitDepth != 8 && image.bitDepth != 10 && image.bitDepth != 12) return false;
    if (!View(image, 0, &c->y) || c->y.width < image.width || c->y.height < image.height)
        return false;
    if (c->grey) return true;
    return image.subsamplingX <= 1 && image.subsamplingY <= 1 && View(image, 1, &c->u) &&
           View(image, 2, &c->v);
}

bool Convert(Conversion* c, ZBytes* rgba) {
    const ZAv1Image& image = *c->image;
    int32_t bytes = image.width * image.height * 4;
    *rgba = ZBytes::WithSize(bytes, false);
    // A buffer of any other size than requested is treated as a failed allocation, before anything
    // is written.
    if (rgba->Size() != bytes) return false;
    uint8_t* out = rgba->WritableData();
    for (int32_t y = 0; y < image.height; y++)
        ConvertRow(*c, y, out + int64_t(y) * image.width * 4);
    return true;
}

} // namespace

bool ZAv1ImageToRgba(const ZAv1Image& image, ZBytes* rgba, int32_t matrix, int32_t range) {
    Conversion c = {};
    c.image = &image;
    if (matrix < 0) matrix = image.matrixCoefficients;
    bool full = range < 0 ? image.colorRange != 0 : range != 0;
    c.grey = image.monochrome != 0;
    c.identity = matrix == 0;
    c.f = MatrixFactors(matrix);
    // The checks must pass before the bit depth is used as a shift and the width as an allocation
    // size.
    if (!Prepare(image, &c)) return false;
    c.maxV = (1 << image.bitDepth) - 1;
    c.full8 = image.bitDepth == 8 && full && !c.identity;
    Tables* tables = static_cast<Tables*>(ZMalloc(sizeof(Tables)));
    c.cb = static_cast<uint16_t*>(ZMalloc(uint64_t(image.width) * 2));
    c.cr = static_cast<uint16_t*>(ZMalloc(uint64_t(image.width) * 2));
    bool ok = tables && c.cb && c.cr;
    if (ok) {
        FillTables(tables, image.bitDepth, full);
        c.tables = tables;
        ok = Convert(&c, rgba);
    }
    ZFree(tables);
    ZFree(c.cb);
    ZFree(c.cr);
    return ok;
}
