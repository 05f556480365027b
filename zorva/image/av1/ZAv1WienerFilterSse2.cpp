// The Wiener filter eight outputs at a time: pmaddwd takes neighbouring
// tap pairs over 16-bit samples into exact 32-bit sums. The intermediate's
// clip range lies inside 16 bits at every depth, so a saturating pack
// before the clip changes nothing.
#if defined(__x86_64__)
#include "ZAv1Constants.h"
#include "ZAv1PostFilters.h"

#include <emmintrin.h>

namespace {

// Runs both Wiener passes in SSE2 with the rounding and clip ranges of ZAv1WienerFilterPlain,
// which must stay equal for both to give the same samples. Each pass loads seven vectors, one per
// tap, sums them in TapSums and narrows them in Finish; the horizontal results wait in mid for the
// vertical pass. The fixed stride, a multiple of eight, keeps each store into mid aligned.
constexpr int kMidStride = 64;

// Tap pairs (0,1), (2,3), (4,5) and (6, none) as pmaddwd operands.
void TapPairs(const int32_t taps[7], __m128i pairs[4]) {
    // Taps 3 and -7 become 0xFFF90003. The mask stops a negative low tap from spilling its sign
    // bits into the upper one.
    for (int k = 0; k < 4; k++) {
        int32_t second = 2 * k + 1 < 7 ? taps[2 * k + 1] : 0;
        pairs[k] =
            _mm_set1_epi32(int32_t(uint32_t(second) << 16 | (uint32_t(taps[2 * k]) & 0xFFFF)));
    }
}

// The seven-tap sums of eight outputs whose taps are in[0..6][lane].
void TapSums(const __m128i in[7], const __m128i pairs[4], __m128i* lo, __m128i* hi) {
    // Tap 6 has no partner, so its samples are interleaved with zeros. lo holds outputs 0 to 3 and
    // hi 4 to 7, the order the pack in Finish restores.
    __m128i zero = _mm_setzero_si128();
    *lo = _mm_madd_epi16(_mm_unpacklo_epi16(in[6], zero), pairs[3]);
    *hi = _mm_madd_epi16(_mm_unpackhi_epi16(in[6], zero), pairs[3]);
    for (int k = 0; k < 3; k++) {
        *lo = _mm_add_epi32(*lo,
                            _mm_madd_epi16(_mm_unpacklo_epi16(in[2 * k], in[2 * k + 1]), pairs[k]));
        *hi = _mm_add_epi32(*hi,
                            _mm_madd_epi16(_mm_unpackhi_epi16(in[2 * k], in[2 * k + 1]), pairs[k]));
    }
}

// Round2 by `bits`, packed to 16 bits and clipped to [lowest, highest].
__m128i Finish(__m128i lo, __m128i hi, int bits, __m128i lowest, __m128i highest) {
    // Adding half before the arithmetic shift rounds negative sums as well: with 3 bits, -12
    // becomes -8 >> 3 = -1.
    __m128i round = _mm_set1_epi32(1 << (bits - 1));
    __m128i count = _mm_cvtsi32_si128(bits);
    lo = _mm_sra_epi32(_mm_add_epi32(lo, round), count);
    hi = _mm_sra_epi32(_mm_add_epi32(hi, round), count);
    return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(lo, hi), lowest), highest);
}

__m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

} // namespace

void ZAv1WienerFilterSse2(const ZAv1LrPiece& piece, const int8_t coeffs[6]) {
    int32_t vtaps[7], htaps[7];
    ZAv1WienerTaps(coeffs, vtaps);
    ZAv1WienerTaps(coeffs + 3, htaps);
    __m128i vpairs[4], hpairs[4];
    TapPairs(vtaps, vpairs);
    TapPairs(htaps, hpairs);
    int round0 = piece.bitDepth == 12 ? 5 : 3;
    int round1 = piece.bitDepth == 12 ? 9 : 11;
    int32_t offset = 1 << (piece.bitDepth + FILTER_BITS - round0 - 1);
    int32_t limit = (1 << (piece.bitDepth + 1 + FILTER_BITS - round0)) - 1;
    __m128i midLo = _mm_set1_epi16(int16_t(-offset)),
            midHi = _mm_set1_epi16(int16_t(limit - offset));
    __m128i outLo = _mm_setzero_si128(), outHi = _mm_set1_epi16(int16_t((1 << piece.bitDepth) - 1));
    alignas(16) int16_t mid[(64 + 6) * kMidStride];
    for (int r = 0; r < piece.h + 6; r++) {
        const uint16_t* row = piece.src + r * piece.srcStride;
        // Whole vectors are loaded even at the right end, so source rows must be readable beyond w
        // + 6: with w 20 the last step starts at 16 and reads up to column 29.
        for (int c = 0; c < piece.w; c += 8) {
            __m128i in[7], lo, hi;
            // Vector t is the row shifted by t samples, so lane j holds tap t of output c + j.
            for (int t = 0; t < 7; t++)
                in[t] = Load(row + c + t);
            TapSums(in, hpairs, &lo, &hi);
            _mm_store_si128(reinterpret_cast<__m128i*>(mid + r * kMidStride + c),
                            Finish(lo, hi, round0, midLo, midHi));
        }
    }
    for (int r = 0; r < piece.h; r++) {
        uint16_t* out = piece.out + int64_t(r) * piece.outStride;
        for (int c = 0; c < piece.w; c += 8) {
            __m128i in[7], lo, hi;
            // Here the taps run down a column: output row r takes rows r to r + 6 of mid, centred
            // on r + 3.
            for (int t = 0; t < 7; t++)
                in[t] = Load(mid + (r + t) * kMidStride + c);
            TapSums(in, vpairs, &lo, &hi);
            __m128i v = Finish(lo, hi, round1, outLo, outHi);
            if (piece.w - c >= 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), v);
                continue;
            }
            // The last partial group goes through a buffer so that nothing past w is written to
            // the output; with w 20, four samples are copied.
            alignas(16) uint16_t last[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), v);
            for (int j = c; j < piece.w; j++)
                out[j] = last[j - c];
        }
    }
}
#endif
