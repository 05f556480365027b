// Exact decimal expansion of a double: mantissa x 2^e is an integer times a
// power of two, so m << e (e >= 0) or m x 5^-e scaled by 10^e (e < 0) gives
// every digit with plain multi-limb arithmetic.
#include <cstring>

#include "ZDecimal.h"

namespace {

constexpr int kLimbs = 42; // 5^1074 x 2^53 < 2^2548
constexpr uint64_t kTen19 = 10000000000000000000ull;

struct BigUInt {
    uint64_t limb[kLimbs]; // little-endian
    int32_t used;
};

void MulSmall(BigUInt* n, uint64_t factor) {
    unsigned __int128 carry = 0;
    for (int32_t i = 0; i < n->used; i++) {
        carry += (unsigned __int128)n->limb[i] * factor;
        n->limb[i] = uint64_t(carry);
        carry >>= 64;
    }
    if (carry) n->limb[n->used++] = uint64_t(carry);
}

void ShiftLeft(BigUInt* n, int32_t bits) {
    int32_t words = bits / 64, rest = bits % 64;
    for (int32_t i = n->used - 1; i >= 0; i--) {
        uint64_t v = n->limb[i];
        n->limb[i + words + 1] |= rest ? v >> (64 - rest) : 0;
        n->limb[i + words] = v << rest;
    }
    for (int32_t i = 0; i < words; i++)
        n->limb[i] = 0;
    n->used += words + 1;
    while (n->used > 1 && n->limb[n->used - 1] == 0)
        n->used--;
}

uint64_t DivSmall(BigUInt* n, uint64_t divisor) {
    unsigned __int128 rem = 0;
    for (int32_t i = n->used - 1; i >= 0; i--) {
        unsigned __int128 cur = (rem << 64) | n->limb[i];
        n->limb[i] = uint64_t(cur / divisor);
        rem = cur % divisor;
    }
    while (n->used > 1 && n->limb[n->used - 1] == 0)
        n->used--;
    return uint64_t(rem);
}

// Writes the decimal digits of n (destroyed) to out; returns their count.
int32_t ToDecimal(BigUInt* n, char* out) {
    char rev[kLimbs * 20];
    int32_t count = 0;
    while (n->used > 1 || n->limb[0] >= kTen19) {
        uint64_t chunk = DivSmall(n, kTen19);
        for (int i = 0; i < 19; i++, chunk /= 10)
            rev[count++] = char('0' + chunk % 10);
    }
    for (uint64_t top = n->limb[0]; top; top /= 10)
        rev[count++] = char('0' + top % 10);
    for (int32_t i = 0; i < count; i++)
        out[i] = rev[count - 1 - i];
    return count;
}

} // namespace

void ZDecimalExact(double value, ZDecimalDigits* out) {
    uint64_t bits;
    memcpy(&bits, &value, 8);
    out->negative = (bits >> 63) != 0;
    int32_t biased = int32_t((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((1ull << 52) - 1);
    int32_t exponent = biased ? biased - 1075 : -1074;
    if (biased) mantissa |= 1ull << 52;
    if (mantissa == 0) {
        out->digits[0] = '0';
        out->length = 1;
        out->point = 1;
        return;
    }
    BigUInt n;
    memset(n.limb, 0, sizeof n.limb);
    n.limb[0] = mantissa;
    n.used = 1;
    int32_t scale = 0; // decimal places of the integer below
    if (exponent >= 0) {
        ShiftLeft(&n, exponent);
    } else {
        // 5^27 is the largest power of five in 64 bits.
        int32_t k = -exponent;
        for (; k >= 27; k -= 27)
            MulSmall(&n, 7450580596923828125ull);
        uint64_t rest = 1;
        while (k-- > 0)
            rest *= 5;
        MulSmall(&n, rest);
        scale = -exponent;
    }
    int32_t count = ToDecimal(&n, out->digits);
    out->point = count - scale;
    while (count > 1 && out->digits[count - 1] == '0')
        count--;
    out->length = count;
}
