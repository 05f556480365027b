/*
 * Encodes RGB or RGBA pixels as QOI in one pass. ZQoiEncode reserves the largest possible output,
 * writes the header and feeds every pixel to Encoder::Pixel, which counts repeats and passes
 * changed pixels to Change. The end marker follows and the buffer is cut to the length used. The
 * encoder writes through o without a bounds test, so it relies on that reservation.
 */
#include "ZImageEndian.h"
#include "ZQoiCodec.h"
#include "ZQoiFile.h"

#include <cstring>

namespace {

// The index and previous pixel start with the same values as in DecodeOps, so operations decode
// against the state they were made from.
struct Encoder {
    uint8_t* o;
    ZQoiPixel index[64] = {};
    ZQoiPixel previous{0, 0, 0, 255};
    int32_t run = 0;

    void FlushRun() {
        if (run > 0) *o++ = uint8_t(kZQoiOpRun | (run - 1));
        run = 0;
    }

    // Plain integer differences: a step from 255 to 0 is -255, never +1.
    void Change(ZQoiPixel px) {
        int32_t h = ZQoiHash(px);
        if (index[h] == px) {
            *o++ = uint8_t(kZQoiOpIndex | h);
            return;
        }
        index[h] = px;
        if (px.a != previous.a) {
            *o++ = kZQoiOpRgba;
            *o++ = px.r, *o++ = px.g, *o++ = px.b, *o++ = px.a;
            return;
        }
        int32_t dr = px.r - previous.r, dg = px.g - previous.g, db = px.b - previous.b;
        if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
            *o++ = uint8_t(kZQoiOpDiff | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2));
        } else if (dg >= -32 && dg <= 31 && dr - dg >= -8 && dr - dg <= 7 && db - dg >= -8 &&
                   db - dg <= 7) {
            *o++ = uint8_t(kZQoiOpLuma | (dg + 32));
            *o++ = uint8_t((dr - dg + 8) << 4 | (db - dg + 8));
        } else {
            *o++ = kZQoiOpRgb;
            *o++ = px.r, *o++ = px.g, *o++ = px.b;
        }
    }

    void Pixel(ZQoiPixel px, bool last) {
        if (px == previous) {
            // A run is stored as its length minus 1; lengths 63 and 64 would produce the RGB and
            // RGBA tag bytes. The last pixel flushes too, because no later change would.
            if (++run == 62 || last) FlushRun();
        } else {
            // The pending run repeats the previous pixel, so it must be written before the new
            // one.
            FlushRun();
            Change(px);
        }
        previous = px;
    }
};

} // namespace

ZBytes ZQoiEncode(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t channels,
                  int32_t colourSpace) {
    if (!pixels || width == 0 || height == 0 || (channels != 3 && channels != 4)) return {};
    if (colourSpace < 0 || colourSpace > 1 || width > 429496725u / height) return {};
    int64_t count = int64_t(width) * height;
    // The largest operation is RGBA with 5 bytes; a run byte stands for at least one pixel and so
    // fits too.
    int64_t reserve = count * 5 + kZQoiHeaderBytes + kZQoiEndBytes;
    if (reserve > 0x7ffffffe) return {};
    ZBytes out = ZBytes::WithSize(int32_t(reserve), false);
    if (out.Size() != reserve) return {};
    uint8_t* start = out.WritableData();
    memcpy(start, "qoif", 4);
    ZImagePutBe32(start + 4, width);
    ZImagePutBe32(start + 8, height);
    start[12] = uint8_t(channels);
    start[13] = uint8_t(colourSpace);
    Encoder e{start + kZQoiHeaderBytes};
    for (int64_t i = 0; i < count; i++, pixels += channels) {
        ZQoiPixel px{pixels[0], pixels[1], pixels[2], channels == 4 ? pixels[3] : uint8_t(255)};
        e.Pixel(px, i == count - 1);
    }
    memcpy(e.o, kZQoiEndMarker, kZQoiEndBytes);
    out.Truncate(uint32_t(e.o + kZQoiEndBytes - start));
    return out;
}
