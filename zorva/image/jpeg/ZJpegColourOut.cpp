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

// The strips of one MCU row seen from the picture rows it covers.
struct Sampler {
    const uint8_t* plane[4];
    int32_t stride[4];
    int32_t h[4], v[4];
    int32_t hmax, vmax;
    int32_t first; // picture row of the strips' row 0

    // Nearest stored sample of component c for picture position (x, y).
    uint8_t At(int32_t c, int32_t x, int32_t y) const {
        int32_t row = y * v[c] / vmax - first * v[c] / vmax;
        return plane[c][int64_t(row) * stride[c] + x * h[c] / hmax];
    }
};

Sampler MakeSampler(const ZJpegFrame& f, int32_t first) {
    Sampler s{};
    for (int32_t c = 0; c < f.count; c++) {
        s.plane[c] = f.comp[c].plane;
        s.stride[c] = f.PlaneStride(c);
        s.h[c] = f.comp[c].h;
        s.v[c] = f.comp[c].v;
    }
    s.hmax = f.hmax;
    s.vmax = f.vmax;
    s.first = first;
    return s;
}

void GreyRows(const ZJpegFrame& f, int32_t rows, uint8_t* out) {
    const uint8_t* plane = f.comp[0].plane;
    for (int32_t y = 0; y < rows; y++) {
        const uint8_t* row = plane + int64_t(y) * f.PlaneStride(0);
        for (int32_t x = 0; x < f.width; x++, out += 4) {
            out[0] = out[1] = out[2] = row[x];
            out[3] = 255;
        }
    }
}

void RowPathRows(const ZJpegFrame& f, ZJpegRowPath row, int32_t rows, uint8_t* out) {
    const uint8_t *y = f.comp[0].plane, *cb = f.comp[1].plane, *cr = f.comp[2].plane;
    int64_t ys = f.PlaneStride(0), cs = f.PlaneStride(1), os = int64_t(f.width) * 4;
    int32_t r = 0;
    // Halved chroma rows serve two picture rows each (strips start on an
    // even row).
    for (; row.halfHigh && r + 2 <= rows; r += 2)
        ZJpegYCbCrRowPairToRgba(y + r * ys, y + (r + 1) * ys, cb + r / 2 * cs, cr + r / 2 * cs,
                                out + r * os, out + (r + 1) * os, f.width, row.halfWide);
    for (; r < rows; r++) {
        int32_t c = row.halfHigh ? r / 2 : r;
        ZJpegYCbCrRowToRgba(y + r * ys, cb + c * cs, cr + c * cs, out + r * os, f.width,
                            row.halfWide);
    }
}

void TableRows(const ZJpegFrame& f, ZJpegColourModel model, int32_t first, int32_t rows,
               uint8_t* out) {
    Sampler s = MakeSampler(f, first);
    for (int32_t y = first; y < first + rows; y++) {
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

bool ZJpegAllocateRgba(const ZJpegFrame& frame, ZBytes* rgba) {
    *rgba = ZBytes::WithSize(int32_t(int64_t(frame.width) * frame.height * 4), false);
    return !rgba->IsNull();
}

void ZJpegMcuRowToRgba(const ZJpegFrame& frame, ZJpegColourModel model, ZJpegRowPath row,
                       int32_t mcuRow, uint8_t* rgba) {
    int32_t first = mcuRow * 8 * frame.vmax;
    int32_t rows = frame.height - first < 8 * frame.vmax ? frame.height - first : 8 * frame.vmax;
    uint8_t* out = rgba + int64_t(first) * frame.width * 4;
    if (model == kZJpegGrey)
        GreyRows(frame, rows, out);
    else if (model == kZJpegYCbCr && row.use)
        RowPathRows(frame, row, rows, out);
    else
        TableRows(frame, model, first, rows, out);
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
