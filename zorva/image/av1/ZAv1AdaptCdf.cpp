// The CDF update. Update runs are short (at most 15 entries), so the vector
// form works on 8 entries at a time and finishes one by one.
#include "ZAv1SymbolDecoder.h"

#include "ZAv1Math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// cdf[N] is not a probability but the count of updates so far, so a young table adapts in bigger
// steps. With N = 8 the shift is 3 + 2 = 5 at first, 6 from 16 updates and 7 from 32.
int Rate(const uint16_t* cdf, int N) {
    int counter = cdf[N];
    int log2 = ZAv1FloorLog2(uint32_t(N));
    return 3 + (counter > 15) + (counter >= 32) + (log2 < 2 ? log2 : 2);
}

void Bump(uint16_t* cdf, int N) {
    // Stops at 32, the last threshold Rate tests.
    if (cdf[N] < 32) cdf[N]++;
}

// Entries [from, to) move toward 0.
void Lower(uint16_t* cdf, int from, int to, int rate) {
    int i = from;
#if defined(__SSE2__)
    __m128i shift = _mm_cvtsi32_si128(rate);
    for (; i + 8 <= to; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cdf + i));
        // The shift must be logical: an entry of 32768 has its top bit set and would count as
        // negative.
        v = _mm_sub_epi16(v, _mm_srl_epi16(v, shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cdf + i), v);
    }
#endif
    for (; i < to; i++)
        cdf[i] = uint16_t(cdf[i] - (cdf[i] >> rate));
}

// Entries [from, to) move toward 32768.
void Raise(uint16_t* cdf, int from, int to, int rate) {
    int i = from;
#if defined(__SSE2__)
    __m128i shift = _mm_cvtsi32_si128(rate);
    __m128i top = _mm_set1_epi16(int16_t(0x8000));
    for (; i + 8 <= to; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cdf + i));
        // The distance to 32768 can itself be 32768, so this shift is logical too.
        v = _mm_add_epi16(v, _mm_srl_epi16(_mm_sub_epi16(top, v), shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cdf + i), v);
    }
#endif
    for (; i < to; i++)
        cdf[i] = uint16_t(cdf[i] + ((32768 - cdf[i]) >> rate));
}

} // namespace

void ZAv1AdaptCdf(uint16_t* cdf, int symbol, int N) {
    int rate = Rate(cdf, N);
    // Entry N - 1 is not adapted. With N = 4 and symbol 1, entry 0 falls and entries 1 and 2 rise;
    // with symbol 3 the range for Raise is empty.
    Lower(cdf, 0, symbol < N - 1 ? symbol : N - 1, rate);
    Raise(cdf, symbol, N - 1, rate);
    Bump(cdf, N);
}

// Gives the same result as ZAv1AdaptCdf, choosing the direction entry by entry.
void ZAv1AdaptCdfScalar(uint16_t* cdf, int symbol, int N) {
    int rate = Rate(cdf, N);
    for (int i = 0; i < N - 1; i++) {
        if (i < symbol)
            cdf[i] = uint16_t(cdf[i] - (cdf[i] >> rate));
        else
            cdf[i] = uint16_t(cdf[i] + ((32768 - cdf[i]) >> rate));
    }
    Bump(cdf, N);
}
