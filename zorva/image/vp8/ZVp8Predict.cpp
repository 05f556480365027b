// Intra prediction of whole blocks and of luma sub-blocks, with RFC
// 6386's values outside the frame: 127 above, 129 to the left, and for
// the pixel above-left 127 on the top row, else 129 on the left column.
#include "ZVp8Blocks.h"

#include <cstring>
#include <emmintrin.h>

namespace {

constexpr uint8_t kAbove = 127;
constexpr uint8_t kLeft = 129;

uint8_t Clamp255(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint8_t Avg2(int32_t a, int32_t b) {
    return uint8_t((a + b + 1) >> 1);
}

uint8_t Avg3(int32_t a, int32_t b, int32_t c) {
    return uint8_t((a + 2 * b + c + 2) >> 2);
}

uint8_t AboveLeft(const uint8_t* plane, int32_t stride, int32_t x, int32_t y) {
    if (y == 0) return kAbove;
    return x == 0 ? kLeft : plane[(y - 1) * stride + x - 1];
}

int32_t DcValue(const uint8_t* above, const uint8_t* left, bool hasAbove, bool hasLeft,
                int32_t size) {
    int32_t shift = size == 16 ? 3 : 2;
    int32_t sum = 0;
    for (int32_t i = 0; i < size; i++)
        sum += (hasAbove ? above[i] : 0) + (hasLeft ? left[i] : 0);
    if (hasAbove && hasLeft) return (sum + size) >> (shift + 2);
    if (hasAbove || hasLeft) return (sum + size / 2) >> (shift + 1);
    return 128;
}

// The 13 edge pixels of a sub-block: left column bottom-up, above-left,
// then the 8 pixels above and above-right.
struct SubEdge {
    uint8_t e[13];
    const uint8_t* A() const { return e + 5; }
    int32_t L(int32_t i) const { return e[3 - i]; }
};

void AboveRight(const uint8_t* plane, int32_t stride, int32_t mbCol, int32_t mbRow, int32_t mbCols,
                int32_t subCol, int32_t px, int32_t py, uint8_t* out) {
    if (subCol < 3) {
        for (int32_t i = 0; i < 4; i++)
            out[i] = py > 0 ? plane[(py - 1) * stride + px + 4 + i] : kAbove;
        return;
    }
    // The right column takes the bottom row of the macroblock above-right.
    const uint8_t* row = plane + (mbRow * 16 - 1) * stride;
    for (int32_t i = 0; i < 4; i++)
        out[i] = mbRow == 0            ? kAbove
                 : mbCol == mbCols - 1 ? row[mbCol * 16 + 15]
                                       : row[(mbCol + 1) * 16 + i];
}

void PredictDiagonal(const SubEdge& s, int32_t mode, uint8_t b[4][4]) {
    const uint8_t* A = s.A();
    const uint8_t* E = s.e;
    auto a3 = [&](int32_t i) { return Avg3(A[i - 1], A[i], A[i + 1]); };
    auto e3 = [&](int32_t i) { return Avg3(E[i - 1], E[i], E[i + 1]); };
    auto e2 = [&](int32_t i) { return Avg2(E[i], E[i + 1]); };
    switch (mode) {
    case kZVp8BLd:
        b[0][0] = a3(1);
        b[0][1] = b[1][0] = a3(2);
        b[0][2] = b[1][1] = b[2][0] = a3(3);
        b[0][3] = b[1][2] = b[2][1] = b[3][0] = a3(4);
        b[1][3] = b[2][2] = b[3][1] = a3(5);
        b[2][3] = b[3][2] = a3(6);
        b[3][3] = Avg3(A[6], A[7], A[7]);
        break;
    case kZVp8BRd:
        b[3][0] = e3(1);
        b[3][1] = b[2][0] = e3(2);
        b[3][2] = b[2][1] = b[1][0] = e3(3);
        b[3][3] = b[2][2] = b[1][1] = b[0][0] = e3(4);
        b[2][3] = b[1][2] = b[0][1] = e3(5);
        b[1][3] = b[0][2] = e3(6);
        b[0][3] = e3(7);
        break;
    case kZVp8BVr:
        b[3][0] = e3(2);
        b[2][0] = e3(3);
        b[3][1] = b[1][0] = e3(4);
        b[2][1] = b[0][0] = e2(4);
        b[3][2] = b[1][1] = e3(5);
        b[2][2] = b[0][1] = e2(5);
        b[3][3] = b[1][2] = e3(6);
        b[2][3] = b[0][2] = e2(6);
        b[1][3] = e3(7);
        b[0][3] = e2(7);
        break;
    case kZVp8BVl:
        b[0][0] = Avg2(A[0], A[1]);
        b[1][0] = a3(1);
        b[2][0] = b[0][1] = Avg2(A[1], A[2]);
        b[1][1] = b[3][0] = a3(2);
        b[2][1] = b[0][2] = Avg2(A[2], A[3]);
        b[3][1] = b[1][2] = a3(3);
        b[2][2] = b[0][3] = Avg2(A[3], A[4]);
        b[3][2] = b[1][3] = a3(4);
        b[2][3] = a3(5);
        b[3][3] = a3(6);
        break;
    case kZVp8BHd:
        b[3][0] = e2(0);
        b[3][1] = e3(1);
        b[2][0] = b[3][2] = e2(1);
        b[2][1] = b[3][3] = e3(2);
        b[2][2] = b[1][0] = e2(2);
        b[2][3] = b[1][1] = e3(3);
        b[1][2] = b[0][0] = e2(3);
        b[1][3] = b[0][1] = e3(4);
        b[0][2] = e3(5);
        b[0][3] = e3(6);
        break;
    default: // kZVp8BHu
        b[0][0] = Avg2(s.L(0), s.L(1));
        b[0][1] = Avg3(s.L(0), s.L(1), s.L(2));
        b[0][2] = b[1][0] = Avg2(s.L(1), s.L(2));
        b[0][3] = b[1][1] = Avg3(s.L(1), s.L(2), s.L(3));
        b[1][2] = b[2][0] = Avg2(s.L(2), s.L(3));
        b[1][3] = b[2][1] = Avg3(s.L(2), s.L(3), s.L(3));
        b[2][2] = b[2][3] = b[3][0] = b[3][1] = b[3][2] = b[3][3] = uint8_t(s.L(3));
        break;
    }
}

void PredictSub(const SubEdge& s, int32_t mode, uint8_t b[4][4]) {
    const uint8_t* A = s.A();
    int32_t P = s.e[4];
    switch (mode) {
    case kZVp8BDc: {
        int32_t v = 4;
        for (int32_t i = 0; i < 4; i++)
            v += A[i] + s.L(i);
        memset(b, v >> 3, 16);
        return;
    }
    case kZVp8BTm:
        for (int32_t r = 0; r < 4; r++)
            for (int32_t c = 0; c < 4; c++)
                b[r][c] = Clamp255(s.L(r) + A[c] - P);
        return;
    case kZVp8BVe:
        for (int32_t c = 0; c < 4; c++)
            b[0][c] = b[1][c] = b[2][c] = b[3][c] = Avg3(A[c - 1], A[c], A[c + 1]);
        return;
    case kZVp8BHe:
        for (int32_t r = 0; r < 4; r++) {
            int32_t before = r == 0 ? P : s.L(r - 1), after = r == 3 ? s.L(3) : s.L(r + 1);
            memset(b[r], Avg3(before, s.L(r), after), 4);
        }
        return;
    default:
        PredictDiagonal(s, mode, b);
    }
}

} // namespace

namespace {

// TrueMotion: left + above - corner per pixel, clamped by the unsigned
// pack, eight 16-bit lanes at a time.
template <int32_t N>
void PredictTrueMotion(uint8_t* out, int32_t stride, const uint8_t* above, const uint8_t* left,
                       int32_t corner) {
    __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above));
    __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_set1_epi16(int16_t(corner)));
    __m128i hi = lo;
    if constexpr (N == 16) {
        a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + 8));
        hi = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_set1_epi16(int16_t(corner)));
    }
    for (int32_t r = 0; r < N; r++, out += stride) {
        __m128i l = _mm_set1_epi16(left[r]);
        __m128i px = _mm_packus_epi16(_mm_add_epi16(lo, l), _mm_add_epi16(hi, l));
        if constexpr (N == 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), px);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), px);
    }
}

// Size known at compile time, so the row copies and fills are inlined.
template <int32_t N>
void PredictSized(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t mode) {
    uint8_t above[N], left[N];
    if (y > 0)
        memcpy(above, plane + (y - 1) * stride + x, N);
    else
        memset(above, kAbove, N);
    if (mode != kZVp8V) {
        if (x > 0)
            for (int32_t i = 0; i < N; i++)
                left[i] = plane[(y + i) * stride + x - 1];
        else
            memset(left, kLeft, N);
    }
    uint8_t* out = plane + y * stride + x;
    if (mode == kZVp8Tm)
        return PredictTrueMotion<N>(out, stride, above, left, AboveLeft(plane, stride, x, y));
    int32_t dc = mode == kZVp8Dc ? DcValue(above, left, y > 0, x > 0, N) : 0;
    for (int32_t r = 0; r < N; r++, out += stride) {
        if (mode == kZVp8Dc) {
            memset(out, dc, N);
        } else if (mode == kZVp8V) {
            memcpy(out, above, N);
        } else {
            memset(out, left[r], N);
        }
    }
}

} // namespace

void ZVp8PredictBlock(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t size,
                      int32_t mode) {
    if (size == 16)
        PredictSized<16>(plane, stride, x, y, mode);
    else
        PredictSized<8>(plane, stride, x, y, mode);
}

void ZVp8PredictSubblock(uint8_t* plane, int32_t stride, int32_t mbCol, int32_t mbRow,
                         int32_t mbCols, int32_t subCol, int32_t subRow, int32_t mode) {
    int32_t px = mbCol * 16 + subCol * 4, py = mbRow * 16 + subRow * 4;
    SubEdge s;
    if (mbCol > 0 && mbRow > 0) {
        // Away from the top and left of the frame every edge pixel is there.
        const uint8_t* above = plane + (py - 1) * stride + px;
        const uint8_t* left = above + stride - 1;
        for (int32_t i = 0; i < 4; i++)
            s.e[3 - i] = left[i * stride];
        s.e[4] = above[-1];
        memcpy(s.e + 5, above, 4);
        const uint8_t* mbAbove = plane + (mbRow * 16 - 1) * stride + mbCol * 16;
        if (subCol < 3)
            memcpy(s.e + 9, above + 4, 4);
        else if (mbCol < mbCols - 1)
            memcpy(s.e + 9, mbAbove + 16, 4);
        else
            memset(s.e + 9, mbAbove[15], 4);
    } else {
        for (int32_t i = 0; i < 4; i++) {
            s.e[3 - i] = px > 0 ? plane[(py + i) * stride + px - 1] : kLeft;
            s.e[5 + i] = py > 0 ? plane[(py - 1) * stride + px + i] : kAbove;
        }
        s.e[4] = AboveLeft(plane, stride, px, py);
        AboveRight(plane, stride, mbCol, mbRow, mbCols, subCol, px, py, s.e + 9);
    }
    uint8_t b[4][4];
    PredictSub(s, mode, b);
    for (int32_t r = 0; r < 4; r++)
        memcpy(plane + (py + r) * stride + px, b[r], 4);
}
