#include "ZJsonScan.h"

#include <emmintrin.h>

// Not instrumented: the aligned block holding the terminator may reach past
// the caller's allocation, never past its page.
__attribute__((no_sanitize_address)) const char* ZJsonScanPlain(const char* p) {
    const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    auto at = reinterpret_cast<uintptr_t>(p);
    const char* block = reinterpret_cast<const char*>(at & ~uintptr_t(15));
    uint32_t skip = uint32_t(at & 15);
    for (;;) {
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                         _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
        uint32_t mask = uint32_t(_mm_movemask_epi8(stop)) >> skip << skip;
        if (mask) return block + __builtin_ctz(mask);
        block += 16;
        skip = 0;
    }
}

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kExactLimit = uint64_t(1) << 53;

} // namespace

bool ZJsonFastNumber(const char* start, const char* end, double* out) {
    const char* s = start;
    bool negative = *s == '-';
    if (negative) s++;
    uint64_t mantissa = 0;
    int digits = 0, scale = 0;
    for (; s < end && *s >= '0' && *s <= '9'; s++, digits++)
        mantissa = mantissa * 10 + uint64_t(*s - '0');
    if (s < end && *s == '.') {
        for (s++; s < end && *s >= '0' && *s <= '9'; s++, digits++, scale--)
            mantissa = mantissa * 10 + uint64_t(*s - '0');
    }
    if (digits > 19) return false;
    if (s < end) { // exponent: 'e' or 'E', sign, digits
        s++;
        bool down = *s == '-';
        if (*s == '+' || *s == '-') s++;
        int exponent = 0;
        for (; s < end; s++) {
            exponent = exponent * 10 + (*s - '0');
            if (exponent > 400) return false;
        }
        scale += down ? -exponent : exponent;
    }
    if (mantissa >= kExactLimit || scale < -22 || scale > 22) return false;
    double d = double(mantissa);
    d = scale < 0 ? d / kPowersOfTen[-scale] : d * kPowersOfTen[scale];
    *out = negative ? -d : d;
    return true;
}
