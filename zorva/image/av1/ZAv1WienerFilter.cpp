// The Wiener restoration filter: a symmetric 7-tap horizontal pass into a
// clipped intermediate, then the vertical pass.
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"

// The seven taps of unit DC gain from the three coded ones.
void ZAv1WienerTaps(const int8_t coded[3], int32_t taps[7]) {
    // Coded 3, -7, 15 leave 128 - 22 = 106 in the centre, and the seven taps sum to 128.
    taps[3] = 128;
    for (int i = 0; i < 3; i++) {
        taps[i] = taps[6 - i] = coded[i];
        taps[3] -= 2 * coded[i];
    }
}

// The first three coefficients are vertical, the last three horizontal. piece.src points three
// rows above and three columns left of the first output, so tap 3 falls on the sample itself.
void ZAv1WienerFilterPlain(const ZAv1LrPiece& piece, const int8_t coeffs[6]) {
    int32_t vfilter[7], hfilter[7];
    ZAv1WienerTaps(coeffs, vfilter);
    ZAv1WienerTaps(coeffs + 3, hfilter);
    // Both cases shift by 14 bits in total, which removes the gain of 128 from each pass.
    int round0 = piece.bitDepth == 12 ? 5 : 3;
    int round1 = piece.bitDepth == 12 ? 9 : 11;
    // At 8 bits offset is 2048 and limit 8191, so the intermediate is held to -2048..6143.
    int32_t offset = 1 << (piece.bitDepth + FILTER_BITS - round0 - 1);
    int32_t limit = (1 << (piece.bitDepth + 1 + FILTER_BITS - round0)) - 1;
    int32_t maxValue = (1 << piece.bitDepth) - 1;
    int w = piece.w, h = piece.h;
    // Rows are packed at stride w; a piece may be at most 64 x 64.
    int32_t mid[(64 + 6) * 64];
    for (int r = 0; r < h + 6; r++) {
        const uint16_t* row = piece.src + r * piece.srcStride;
        for (int c = 0; c < w; c++) {
            int32_t sum = 0;
            for (int t = 0; t < 7; t++)
                sum += hfilter[t] * row[c + t];
            mid[r * w + c] = ZAv1Clip3(-offset, limit - offset, ZAv1Round2(sum, round0));
        }
    }
    for (int r = 0; r < h; r++) {
        uint16_t* out = piece.out + int64_t(r) * piece.outStride;
        for (int c = 0; c < w; c++) {
            int32_t sum = 0;
            for (int t = 0; t < 7; t++)
                sum += vfilter[t] * mid[(r + t) * w + c];
            out[c] = uint16_t(ZAv1Clip3(0, maxValue, ZAv1Round2(sum, round1)));
        }
    }
}

void ZAv1WienerFilter(const ZAv1LrPiece& piece, const int8_t coeffs[6]) {
#if defined(__x86_64__)
    ZAv1WienerFilterSse2(piece, coeffs);
#else
    ZAv1WienerFilterPlain(piece, coeffs);
#endif
}
