// The fourteen predictors of the lossless bitstream.
#include "ZVp8lTransform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t Average2(uint32_t a, uint32_t b) {
    return (((a ^ b) & 0xfefefefeu) >> 1) + (a & b);
}

int32_t Channel(uint32_t p, int32_t shift) {
    return int32_t(p >> shift & 0xff);
}

uint32_t Clamp(int32_t v) {
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint32_t ClampAddSubtractHalf(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int32_t s = 0; s < 32; s += 8) {
        int32_t ca = Channel(a, s);
        out |= Clamp(ca + (ca - Channel(b, s)) / 2) << s;
    }
    return out;
}

} // namespace

uint32_t ZVp8lSelect(uint32_t top, uint32_t left, uint32_t topLeft) {
#if defined(__SSE2__)
    // Sums of absolute byte differences, as below.
    __m128i tl = _mm_cvtsi32_si128(int32_t(topLeft));
    int32_t toLeft = _mm_cvtsi128_si32(_mm_sad_epu8(_mm_cvtsi32_si128(int32_t(top)), tl));
    int32_t toTop = _mm_cvtsi128_si32(_mm_sad_epu8(_mm_cvtsi32_si128(int32_t(left)), tl));
    return toLeft < toTop ? left : top;
#else
    int32_t toLeft = 0, toTop = 0;
    for (int32_t s = 0; s < 32; s += 8) {
        int32_t t = Channel(top, s), l = Channel(left, s), tl = Channel(topLeft, s);
        toLeft += t > tl ? t - tl : tl - t;
        toTop += l > tl ? l - tl : tl - l;
    }
    return toLeft < toTop ? left : top;
#endif
}

uint32_t ZVp8lClampAddSubtractFull(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t out = 0;
    for (int32_t s = 0; s < 32; s += 8)
        out |= Clamp(Channel(a, s) + Channel(b, s) - Channel(c, s)) << s;
    return out;
}

uint32_t ZVp8lPredict(int32_t mode, uint32_t left, uint32_t top, uint32_t topLeft,
                      uint32_t topRight) {
    switch (mode) {
    case 1:
        return left;
    case 2:
        return top;
    case 3:
        return topRight;
    case 4:
        return topLeft;
    case 5:
        return Average2(Average2(left, topRight), top);
    case 6:
        return Average2(left, topLeft);
    case 7:
        return Average2(left, top);
    case 8:
        return Average2(topLeft, top);
    case 9:
        return Average2(top, topRight);
    case 10:
        return Average2(Average2(left, topLeft), Average2(top, topRight));
    case 11:
        return ZVp8lSelect(top, left, topLeft);
    case 12:
        return ZVp8lClampAddSubtractFull(left, top, topLeft);
    case 13:
        return ClampAddSubtractHalf(Average2(left, top), topLeft);
    default:
        return 0xff000000u; // 0, and 14 and 15
    }
}
