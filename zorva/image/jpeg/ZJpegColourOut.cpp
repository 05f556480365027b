#include "ZJpegColourOut.h"
#include "ZJpegColorTables.h"
#include "ZJpegFile.h"
#include "ZJpegFrame.h"
#include "ZJpegRowConvert.h"

#include <cstring>

namespace {

bool IsJfif(const ZJpegSegment& s) {
    return s.marker == kZJpegApp0 && s.payload.Size() >= 5 &&
           memcmp(s.payload.Data(), "JFIF\0", 5) == 0;
}

// The transform byte of an Adobe APP14 segment, or -1.
int32_t AdobeTransform(const ZJpegSegment& s) {
    if (s.marker != kZJpegApp14 || s.payload.Size() < 12) return -1;
    if (memcmp(s.payload.Data(), "Adobe", 5) != 0) return -1;
    return s.payload.Data()[11];
}

// value x k / 255, rounded.
inline uint8_t Scale(uint32_t value, uint32_t k) {
    return uint8_t((value * k + 127) / 255);
}

struct Sampler {
    const uint8_t* plane[4];
    int32_t stride[4];
    int32_t h[4], v[4];
    int32_t hmax, vmax;

    // Nearest stored sample of component c for picture position (x, y).
    uint8_t At(int32_t c, int32_t x, int32_t y) const {
        return plane[c][int64_t(y * v[c] / vmax) * stride[c] + x * h[c] / hmax];
    }
};

Sampler MakeSampler(const ZJpegFrame& f) {
    Sampler s{};
    for (int32_t c = 0; c < f.count; c++) {
        s.plane[c] = f.comp[c].plane;
        s.stride[c] = f.PlaneStride(c);
        s.h[c] = f.comp[c].h;
        s.v[c] = f.comp[c].v;
    }
    s.hmax = f.hmax;
    s.vmax = f.vmax;
    return s;
}

void GreyRows(const ZJpegFrame& f, uint8_t* out) {
    const uint8_t* plane = f.comp[0].plane;
    for (int32_t y = 0; y < f.height; y++) {
        const uint8_t* row = plane + int64_t(y) * f.PlaneStride(0);
        for (int32_t x = 0; x < f.width; x++, out += 4) {
            out[0] = out[1] = out[2] = row[x];
            out[3] = 255;
        }
    }
}

void RowPathRows(const ZJpegFrame& f, ZJpegRowPath row, uint8_t* out) {
    for (int32_t y = 0; y < f.height; y++) {
        int32_t cy = row.halfHigh ? y / 2 : y;
        ZJpegYCbCrRowToRgba(f.comp[0].plane + int64_t(y) * f.PlaneStride(0),
                            f.comp[1].plane + int64_t(cy) * f.PlaneStride(1),
                            f.comp[2].plane + int64_t(cy) * f.PlaneStride(2),
                            out + int64_t(y) * f.width * 4, f.width, row.halfWide);
    }
}

void TableRows(const ZJpegFrame& f, ZJpegColourModel model, uint8_t* out) {
    Sampler s = MakeSampler(f);
    for (int32_t y = 0; y < f.height; y++) {
        for (int32_t x = 0; x < f.width; x++, out += 4) {
            uint32_t c0 = s.At(0, x, y), c1 = s.At(1, x, y), c2 = s.At(2, x, y);
            uint32_t rgb;
            if (model == kZJpegRgb || model == kZJpegCmyk)
                rgb = c0 | c1 << 8 | c2 << 16;
            else
                rgb = ZJpegYCbCrToRgb(int32_t(c0), int32_t(c1), int32_t(c2));
            if (model == kZJpegYcck) rgb ^= 0xFFFFFF; // CMY from the converted RGB
            uint32_t r = rgb & 255, g = rgb >> 8 & 255, b = rgb >> 16 & 255;
            if (model == kZJpegCmyk || model == kZJpegYcck) {
                uint32_t k = s.At(3, x, y);
                r = Scale(r, k);
                g = Scale(g, k);
                b = Scale(b, k);
            }
            out[0] = uint8_t(r);
            out[1] = uint8_t(g);
            out[2] = uint8_t(b);
            out[3] = 255;
        }
    }
}

} // namespace

ZJpegColourModel ZJpegColourModelOf(const ZJpegFile& file, const ZJpegFrame& frame) {
    if (frame.count == 1) return kZJpegGrey;
    bool jfif = false;
    int32_t transform = -1;
    for (int32_t i = 0; i < file.SegmentCount(); i++) {
        const ZJpegSegment& s = file.Segment(i);
        jfif = jfif || IsJfif(s);
        if (transform < 0) transform = AdobeTransform(s);
    }
    if (frame.count == 4) return transform == 2 ? kZJpegYcck : kZJpegCmyk;
    if (jfif) return kZJpegYCbCr;
    if (transform >= 0) return transform == 0 ? kZJpegRgb : kZJpegYCbCr;
    const ZJpegComponent* c = frame.comp;
    return c[0].id == 'R' && c[1].id == 'G' && c[2].id == 'B' ? kZJpegRgb : kZJpegYCbCr;
}

bool ZJpegPlanesToRgba(const ZJpegFrame& frame, ZJpegColourModel model, ZJpegRowPath row,
                       ZBytes* rgba) {
    // Every byte is written below.
    ZBytes out = ZBytes::WithSize(int32_t(int64_t(frame.width) * frame.height * 4), false);
    if (out.IsNull()) return false;
    uint8_t* p = out.WritableData();
    if (model == kZJpegGrey)
        GreyRows(frame, p);
    else if (model == kZJpegYCbCr && row.use)
        RowPathRows(frame, row, p);
    else
        TableRows(frame, model, p);
    *rgba = static_cast<ZBytes&&>(out);
    return true;
}

// Component 0 at the largest factors and both chroma components, in each
// direction, at the full factor or both at half of it.
ZJpegRowPath ZJpegSequentialRowPath(const ZJpegFrame& f) {
    ZJpegRowPath path{false, false, false};
    if (f.count != 3) return path;
    const ZJpegComponent* c = f.comp;
    if (c[0].h != f.hmax || c[0].v != f.vmax) return path;
    if (c[1].h != c[2].h || c[1].v != c[2].v) return path;
    bool wideOk = c[1].h == f.hmax || c[1].h * 2 == f.hmax;
    bool highOk = c[1].v == f.vmax || c[1].v * 2 == f.vmax;
    if (!wideOk || !highOk) return path;
    return {true, c[1].h != f.hmax, c[1].v != f.vmax};
}

// All components at the largest factors, or luma 2 x 1 / 2 x 2 with both
// chroma components at 1 x 1.
ZJpegRowPath ZJpegProgressiveRowPath(const ZJpegFrame& f) {
    const ZJpegComponent* c = f.comp;
    if (f.count != 3) return {false, false, false};
    bool full = true;
    for (int32_t i = 0; i < 3; i++)
        full = full && c[i].h == f.hmax && c[i].v == f.vmax;
    if (full) return {true, false, false};
    bool chromaOne = c[1].h == 1 && c[1].v == 1 && c[2].h == 1 && c[2].v == 1;
    if (chromaOne && c[0].h == 2 && c[0].v == 1) return {true, true, false};
    if (chromaOne && c[0].h == 2 && c[0].v == 2) return {true, true, true};
    return {false, false, false};
}
