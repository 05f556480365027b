// Needle search: a 16-byte scan for positions whose first and last bytes
// match, verified with memcmp; after 64 false candidates with a needle of 8
// bytes or more the rest goes to the linear-time two-way search, so
// adversarial text cannot make it quadratic.
#include <emmintrin.h>

#include <cstring>

#include "ZString.h"

namespace {

constexpr int32_t kFalseCandidateBudget = 64;
constexpr int32_t kTwoWayMinNeedle = 8;

using Bytes = const unsigned char*;

// Start of the maximal suffix of x under the byte order (or its reverse),
// minus one, and its period.
void MaximalSuffix(Bytes x, int32_t m, bool reversed, int32_t* start, int32_t* period) {
    // ms is the index before the best suffix so far, j + k the byte under test, and k the offset
    // within the current period p. For "abab" the plain order ends with ms = 0 and p = 2 (suffix
    // "bab"), the reversed order with ms = -1 and p = 2.
    int32_t ms = -1, j = 0, k = 1, p = 1;
    while (j + k < m) {
        unsigned char a = x[j + k], b = x[ms + k];
        bool smaller = reversed ? a > b : a < b;
        if (smaller) {
            j += k;
            k = 1;
            p = j - ms;
        } else if (a == b) {
            if (k != p) {
                k++;
            } else {
                j += p;
                k = 1;
            }
        } else {
            ms = j;
            j = ms + 1;
            k = p = 1;
        }
    }
    *start = ms;
    *period = p;
}

int32_t TwoWayPeriodic(Bytes y, int32_t n, Bytes x, int32_t m, int32_t ell, int32_t per) {
    // The last needle index already known to match after a shift by one period, or -1 for none.
    // Without it a repetitive text would be compared again at each shift.
    int32_t memory = -1;
    for (int32_t j = 0; j <= n - m;) {
        int32_t i = (ell > memory ? ell : memory) + 1;
        while (i < m && x[i] == y[i + j])
            i++;
        if (i < m) {
            // The right part is checked first, and a mismatch at i moves past it. "abab" (ell 0)
            // in "abaabab" fails at i = 3, so j becomes 3, where it matches.
            j += i - ell;
            memory = -1;
            continue;
        }
        i = ell;
        while (i > memory && x[i] == y[i + j])
            i--;
        if (i <= memory) return j;
        j += per;
        // After a shift by per, the first m - per needle bytes lie on text that has just matched:
        // with m = 4 and per = 2, indexes 0 and 1.
        memory = m - per - 1;
    }
    return -1;
}

int32_t TwoWayNonPeriodic(Bytes y, int32_t n, Bytes x, int32_t m, int32_t ell) {
    // One more than the longer of the two parts. For "abcd", ell is 2, the parts are 3 and 1 long,
    // and the shift is 4.
    int32_t shift = (ell + 1 > m - ell - 1 ? ell + 1 : m - ell - 1) + 1;
    for (int32_t j = 0; j <= n - m;) {
        int32_t i = ell + 1;
        while (i < m && x[i] == y[i + j])
            i++;
        if (i < m) {
            j += i - ell;
            continue;
        }
        i = ell;
        while (i >= 0 && x[i] == y[i + j])
            i--;
        if (i < 0) return j;
        j += shift;
    }
    return -1;
}

} // namespace

int32_t ZString::SearchDataTwoWay(const char* haystack, int32_t length, const char* needle,
                                  int32_t needleLength) {
    if (needleLength < 1) return 0;
    if (!haystack || !needle || length < needleLength) return -1;
    Bytes x = reinterpret_cast<Bytes>(needle);
    Bytes y = reinterpret_cast<Bytes>(haystack);
    int32_t m = needleLength;
    int32_t ms1, p1, ms2, p2;
    MaximalSuffix(x, m, false, &ms1, &p1);
    MaximalSuffix(x, m, true, &ms2, &p2);
    int32_t ell = ms1 > ms2 ? ms1 : ms2;
    int32_t per = ms1 > ms2 ? p1 : p2;
    // If the left part recurs one period further on, per is a period of the whole needle, and
    // shifts must stay that short to miss no match. Otherwise the longer shift is valid and no
    // memory is needed.
    if (memcmp(x, x + per, size_t(ell + 1)) == 0) return TwoWayPeriodic(y, length, x, m, ell, per);
    return TwoWayNonPeriodic(y, length, x, m, ell);
}

int32_t ZString::SearchData(const char* haystack, int32_t length, const char* needle,
                            int32_t needleLength) {
    int32_t n = needleLength;
    if (n < 1) return 0;
    if (!haystack || !needle || length < n) return -1;
    // Handled apart, so that n - 2 below cannot be negative.
    if (n == 1) {
        const void* p = memchr(haystack, needle[0], size_t(length));
        return p ? int32_t(static_cast<const char*>(p) - haystack) : -1;
    }
    int32_t failures = 0;
    // A false candidate at k: count it, and hand the rest over when the
    // budget is spent. Returns -2 to go on, else the final answer.
    auto rejected = [&](int32_t k) -> int32_t {
        if (++failures <= kFalseCandidateBudget || n < kTwoWayMinNeedle) return -2;
        // Candidates come in rising order, so all starts up to k are ruled out and the rest begins
        // at k + 1; the result is moved back by as much.
        int32_t r = SearchDataTwoWay(haystack + k + 1, length - k - 1, needle, n);
        return r < 0 ? -1 : k + 1 + r;
    };
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[n - 1]);
    const int32_t lastStart = length - n;
    int32_t j = 0;
    // The bound keeps the second load, which ends at j + n + 14, inside the text. With length 40
    // and n = 5, lastStart is 35: blocks start at 0 and 16, and the loop below tests 32 to 35.
    for (; j + 15 <= lastStart; j += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + j));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + j + n - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            // The lowest set bit is the earliest start, so the leftmost match is returned.
            int32_t k = j + __builtin_ctz(mask);
            if (n == 2 || memcmp(haystack + k + 1, needle + 1, size_t(n - 2)) == 0) return k;
            int32_t r = rejected(k);
            if (r != -2) return r;
            mask &= mask - 1;
        }
    }
    // At most 15 starts are left here, tested singly against the same failure budget.
    for (int32_t k = j; k <= lastStart; k++) {
        if (haystack[k] != needle[0] || haystack[k + n - 1] != needle[n - 1]) continue;
        if (n == 2 || memcmp(haystack + k + 1, needle + 1, size_t(n - 2)) == 0) return k;
        int32_t r = rejected(k);
        if (r != -2) return r;
    }
    return -1;
}
