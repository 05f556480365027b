/*
 * Turns the decoded component planes of one MCU row at a time into RGBA pixels. The colour model
 * is found once from the file's segments and component ids, and a row path tells whether the
 * sampling factors suit the fast YCbCr row converters. ZJpegMcuRowToRgba combines the two to
 * choose between the grey, fast and table conversions. The planes hold a single MCU row, so plane
 * rows count from the strip's top while output rows count from the picture's top.
 */
#include "ZJpegColourOut.h"
#include "ZJpegFile.h"
#include "ZJpegFrame.h"
#include "ZJpegRowConvert.h"
#include "ZJpegTableRows.h"

#include <emmintrin.h>

#include <cstring>

namespace {

bool IsJfif(const ZJpegSegment& s) {
    return s.marker == kZJpegApp0 && s.payload.Size() >= 5 &&
           memcmp(s.payload.Data(), "JFIF\0", 5) == 0;
}

// The transform byte of an Adobe APP14 segment, or -1.
int32_t AdobeTransform(const ZJpegSegment& s) {
    // The transform is byte 11, so a payload needs 12 bytes before it can be read.
    if (s.marker != kZJpegApp14 || s.payload.Size() < 12) return -1;
    if (memcmp(s.payload.Data(), "Adobe", 5) != 0) return -1;
    return s.payload.Data()[11];
}

void GreyRows(const ZJpegFrame& f, int32_t rows, uint8_t* out) {
    const __m128i alpha = _mm_set1_epi8(char(0xFF));
    for (int32_t y = 0; y < rows; y++) {
        const uint8_t* row = f.comp[0].plane + int64_t(y) * f.PlaneStride(0);
        int32_t x = 0;
        for (; x + 16 <= f.width; x += 16, out += 64) {
            __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            // Pairing g with g and g with 255, then interleaving the pairs as 16-bit units, yields
            // g g g 255 for each pixel. Sixteen samples fill four registers, or 64 bytes.
            __m128i ggLo = _mm_unpacklo_epi8(g, g), ggHi = _mm_unpackhi_epi8(g, g);
            __m128i gaLo = _mm_unpacklo_epi8(g, alpha), gaHi = _mm_unpackhi_epi8(g, alpha);
            __m128i* o = reinterpret_cast<__m128i*>(out);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(ggLo, gaLo));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(ggLo, gaLo));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(ggHi, gaHi));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(ggHi, gaHi));
        }
        // The last width % 16 pixels go one by one, so nothing is written past the end of the row.
        for (; x < f.width; x++, out += 4) {
            out[0] = out[1] = out[2] = row[x];
            out[3] = 255;
        }
    }
}

void RowPathRows(const ZJpegFrame& f, ZJpegRowPath row, int32_t rows, uint8_t* out) {
    const uint8_t *y = f.comp[0].plane, *cb = f.comp[1].plane, *cr = f.comp[2].plane;
    // One stride serves both chroma planes because a usable row path requires them to have equal
    // factors.
    int64_t ys = f.PlaneStride(0), cs = f.PlaneStride(1), os = int64_t(f.width) * 4;
    int32_t r = 0;
    // Halved chroma rows serve two picture rows each (strips start on an
    // even row).
    for (; row.halfHigh && r + 2 <= rows; r += 2)
        ZJpegYCbCrRowPairToRgba(y + r * ys, y + (r + 1) * ys, cb + r / 2 * cs, cr + r / 2 * cs,
                                out + r * os, out + (r + 1) * os, f.width, row.halfWide);
    // Takes all rows at full chroma height, or the odd last row at half height: with 5 rows, the
    // pairs cover 0 to 3 and row 4 reads chroma row 2.
    for (; r < rows; r++) {
        int32_t c = row.halfHigh ? r / 2 : r;
        ZJpegYCbCrRowToRgba(y + r * ys, cb + c * cs, cr + c * cs, out + r * os, f.width,
                            row.halfWide);
    }
}

} // namespace

// With three components a JFIF segment outranks the Adobe transform, which outranks the ids 'R',
// 'G', 'B'; without any of these the model is YCbCr. With four, only transform 2 means YCCK. The
// first Adobe segment that gives a transform wins.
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
    // The size fits an int32_t for a frame accepted by ZJpegReadFrame: at most 0x10000000 pixels,
    // so 0x40000000 bytes.
    return !rgba->IsNull();
}

void ZJpegMcuRowToRgba(const ZJpegFrame& frame, ZJpegColourModel model, ZJpegRowPath row,
                       int32_t mcuRow, uint8_t* rgba) {
    int32_t first = mcuRow * 8 * frame.vmax;
    // The last MCU row may reach below the picture: for height 100 and vmax 2, row 6 starts at 96
    // and yields 4 rows, not 16.
    int32_t rows = frame.height - first < 8 * frame.vmax ? frame.height - first : 8 * frame.vmax;
    uint8_t* out = rgba + int64_t(first) * frame.width * 4;
    if (model == kZJpegGrey)
        GreyRows(frame, rows, out);
    else if (model == kZJpegYCbCr && row.use)
        RowPathRows(frame, row, rows, out);
    else
        ZJpegTableRows(frame, model, first, rows, out);
}

// Component 0 at the largest factors and both chroma components, in each
// direction, at the full factor or both at half of it.
ZJpegRowPath ZJpegSequentialRowPath(const ZJpegFrame& f) {
    ZJpegRowPath path{false, false, false};
    if (f.count != 3) return path;
    const ZJpegComponent* c = f.comp;
    if (c[0].h != f.hmax || c[0].v != f.vmax) return path;
    if (c[1].h != c[2].h || c[1].v != c[2].v) return path;
    // Doubling the chroma factor avoids a rounded division: 1 against hmax 3 is refused, while 2
    // against 4 counts as half.
    bool wideOk = c[1].h == f.hmax || c[1].h * 2 == f.hmax;
    bool highOk = c[1].v == f.vmax || c[1].v * 2 == f.vmax;
    if (!wideOk || !highOk) return path;
    return {true, c[1].h != f.hmax, c[1].v != f.vmax};
}

// All components at the largest factors, or luma 2 x 1 / 2 x 2 with both
// chroma components at 1 x 1.
ZJpegRowPath ZJpegProgressiveRowPath(const ZJpegFrame& f) {
    // Narrower than the sequential test: luma 1 x 2 or 4 x 1 with smaller chroma is refused here,
    // and those frames take the table conversion.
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
