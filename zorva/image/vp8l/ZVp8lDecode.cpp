// "VP8L" payloads to RGBA.
#include "ZImageLimits.h"
#include "ZVp8lDecoder.h"
#include "ZVp8lDistance.h"
#include "ZWebpCodecs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint8_t kSignature = 0x2f;

// The result is in byte order R, G, B, A: the pixel 0x80112233 is stored as bytes 11 22 33 80
// (hex).
void ArgbToRgba(const uint32_t* argb, int64_t n, uint8_t* out) {
    int64_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: red and blue swap places, green and alpha stay.
    __m128i keep = _mm_set1_epi32(int32_t(0xff00ff00u)), low = _mm_set1_epi32(0xff);
    // The last n % 4 pixels are left to the scalar loop, so no load or store passes the end of the
    // row.
    for (; i + 4 <= n; i += 4, out += 16) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + i));
        __m128i swapped = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low),
                                       _mm_slli_epi32(_mm_and_si128(p, low), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_and_si128(p, keep), swapped));
    }
#endif
    for (; i < n; i++, out += 4) {
        uint32_t p = argb[i];
        out[0] = uint8_t(p >> 16);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p);
        out[3] = uint8_t(p >> 24);
    }
}

// Context for the row sink. out is the start of the whole picture, not of a batch, so Take places
// each row by its picture number y.
struct RgbaRows {
    uint8_t* out;
    int32_t width;

    static bool Take(void* context, const uint32_t* rows, int32_t stride, int32_t first,
                     int32_t end) {
        auto* o = static_cast<RgbaRows*>(context);
        for (int32_t y = first; y < end; y++, rows += stride)
            ArgbToRgba(rows, o->width, o->out + int64_t(y) * o->width * 4);
        return true;
    }
};

} // namespace

bool ZVp8lDecode(const uint8_t* payload, int32_t size, ZBytes* pixels, int32_t* width,
                 int32_t* height) {
    ZVp8lBuildDistanceTable();
    // The header takes 8 + 14 + 14 + 1 + 3 = 40 bits, hence at least five bytes.
    if (!payload || !pixels || !width || !height || size <= 4 || uint32_t(size) > 0x40000000u ||
        payload[0] != kSignature)
        return false;
    ZBitReader r;
    r.Init(payload, size, false);
    r.ReadBits(8);
    int32_t w = int32_t(r.ReadBits(14)) + 1;
    int32_t h = int32_t(r.ReadBits(14)) + 1;
    r.ReadBits(1); // the alpha hint: the decoded alpha stands as it is
    if (r.ReadBits(3) != 0 || !ZImageSizeAllowed(w, h)) return false;
    int64_t n = int64_t(w) * h;
    ZBytes out = ZBytes::WithSize(int32_t(n * 4), false);
    // The sink writes n * 4 bytes through a raw pointer, so a buffer of another size is refused
    // before decoding.
    if (out.Size() != n * 4) {
        pixels->Clear();
        return false;
    }
    RgbaRows rows = {out.WritableData(), w};
    // Rows are converted into out while decoding goes on; a failure part-way leaves the caller's
    // pixels, width and height as they were.
    if (!ZVp8lDecodeImageStream(&r, w, h, payload, size, {&RgbaRows::Take, &rows})) return false;
    *pixels = static_cast<ZBytes&&>(out);
    *width = w;
    *height = h;
    return true;
}
