/*
 * Converts the text of a JSON number to a double with one multiply or divide, and returns false,
 * leaving *out alone, when that route cannot promise the correctly rounded result. The digits
 * become an integer mantissa and a decimal scale: "12.5e3" gives 125 and scale -1 + 3 = 2, so 125
 * * 100 = 12500. Syntax is not checked here, so the caller must pass a non-empty, well-formed
 * number.
 */
#include "ZJsonScan.h"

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
    // Nineteen digits always fit 64 bits; with twenty the mantissa may already have wrapped.
    if (digits > 19) return false;
    if (s < end) { // exponent: 'e' or 'E', sign, digits
        s++;
        bool down = *s == '-';
        if (*s == '+' || *s == '-') s++;
        int exponent = 0;
        for (; s < end; s++) {
            exponent = exponent * 10 + (*s - '0');
            // Stops long before the int could overflow.
            if (exponent > 400) return false;
        }
        scale += down ? -exponent : exponent;
    }
    // Integers below 2^53 and powers up to 1e22 are exact doubles, so the single operation below
    // rounds only once.
    if (mantissa >= kExactLimit || scale < -22 || scale > 22) return false;
    double d = double(mantissa);
    d = scale < 0 ? d / kPowersOfTen[-scale] : d * kPowersOfTen[scale];
    *out = negative ? -d : d;
    return true;
}
