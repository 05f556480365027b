/*
 * Turns QOI data into RGBA pixels. ZQoiDecode has ReadHeader check the sizes, the end marker and
 * the least possible data length before it allocates; DecodeOps then walks the operations between
 * header and end marker and writes straight into the result buffer. A failure at any step returns
 * an empty buffer and leaves the caller's header unwritten.
 */
#include "ZImageEndian.h"
#include "ZImageLimits.h"
#include "ZQoiCodec.h"
#include "ZQoiFile.h"

#include <cstring>

namespace {

bool ReadHeader(const uint8_t* data, int32_t length, ZQoiHeader* h) {
    if (!data || length < kZQoiHeaderBytes + kZQoiEndBytes || !ZIsQoiMagic(data, length))
        return false;
    h->width = ZImageBe32(data + 4);
    h->height = ZImageBe32(data + 8);
    h->channels = data[12];
    h->colourSpace = data[13];
    // The pixel cap first: a header alone never makes us allocate much.
    uint64_t pixels = uint64_t(h->width) * h->height;
    if (pixels == 0 || pixels > uint64_t(kZImageMaxPixels)) return false;
    if (memcmp(data + length - kZQoiEndBytes, kZQoiEndMarker, kZQoiEndBytes) != 0) return false;
    if ((h->channels != 3 && h->channels != 4) || h->colourSpace > 1) return false;
    // One operation byte gives at most 62 pixels.
    return pixels <= 62 * uint64_t(length - kZQoiHeaderBytes - kZQoiEndBytes);
}

// Decodes operations from p up to end into out; false when the data runs
// out before the last pixel or an operation runs into the end marker.
bool DecodeOps(const uint8_t* p, const uint8_t* end, ZQoiPixel* out, int64_t pixels) {
    ZQoiPixel index[64] = {};
    // The first differences apply to opaque black, while the index starts all zero, alpha
    // included. The encoder starts from the same two states.
    ZQoiPixel px{0, 0, 0, 255};
    int64_t written = 0;
    while (written < pixels) {
        if (p >= end) return false;
        uint8_t b = *p++;
        int32_t run = 1;
        // These two whole-byte tags share their top bits with the run tag, so they must be tested
        // before the two-bit tags.
        if (b == kZQoiOpRgb || b == kZQoiOpRgba) {
            int32_t n = b == kZQoiOpRgb ? 3 : 4;
            if (end - p < n) return false;
            px.r = p[0];
            px.g = p[1];
            px.b = p[2];
            if (n == 4) px.a = p[3];
            p += n;
        } else if ((b & 0xC0) == kZQoiOpIndex) {
            px = index[b];
        } else if ((b & 0xC0) == kZQoiOpDiff) {
            // Each two-bit field holds the difference plus 2, and the cast wraps: red 255 with
            // field 3 becomes 256, stored as 0.
            px.r = uint8_t(px.r + ((b >> 4 & 3) - 2));
            px.g = uint8_t(px.g + ((b >> 2 & 3) - 2));
            px.b = uint8_t(px.b + ((b & 3) - 2));
        } else if ((b & 0xC0) == kZQoiOpLuma) {
            if (p >= end) return false;
            int32_t dg = (b & 0x3F) - 32;
            uint8_t rb = *p++;
            // Red and blue are stored relative to the green step: with dg 8 and a high nibble of
            // 10, red grows by 8 - 8 + 10 = 10.
            px.r = uint8_t(px.r + dg - 8 + (rb >> 4));
            px.g = uint8_t(px.g + dg);
            px.b = uint8_t(px.b + dg - 8 + (rb & 15));
        } else {
            run = (b & 0x3F) + 1;
        }
        // Every pixel enters the index, a run's too.
        index[ZQoiHash(px)] = px;
        // A run longer than the picture's remainder is cut off here, so it cannot write past the
        // buffer.
        for (; run > 0 && written < pixels; run--)
            out[written++] = px;
    }
    return true;
}

} // namespace

bool ZIsQoiMagic(const uint8_t* data, int32_t length) {
    return data && length > 13 && memcmp(data, "qoif", 4) == 0;
}

ZBytes ZQoiDecode(const uint8_t* data, int32_t length, ZQoiHeader* header) {
    ZQoiHeader h;
    if (!ReadHeader(data, length, &h)) return {};
    int64_t pixels = int64_t(h.width) * h.height;
    ZBytes out = ZBytes::WithSize(int32_t(pixels * 4), false);
    if (out.Size() != pixels * 4) return {};
    static_assert(sizeof(ZQoiPixel) == 4);
    auto* target = reinterpret_cast<ZQoiPixel*>(out.WritableData());
    if (!DecodeOps(data + kZQoiHeaderBytes, data + length - kZQoiEndBytes, target, pixels))
        return {};
    if (header) *header = h;
    return out;
}
