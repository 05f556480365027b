// RFC 3492 encoder with its parameters (base 36, tmin 1, tmax 26, skew 38,
// damp 700, initial bias 72, initial n 128).
#include "ZPunycode.h"

namespace {

// Turns a label's code points into Punycode text: the ones below 0x80 are copied first, then the
// others are inserted in rising order, each as a delta. Encode drives this: NextCodePoint finds
// the next value, EmitDelta writes the distance to it as digits, and Adapt derives the bias for
// the following delta. A decoder repeats the same bias steps, so Adapt must run once after each
// delta, with the same counts.
constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 128;

char Digit(uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

uint32_t Adapt(uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Writes delta as a generalised variable-length integer.
void EmitDelta(ZString& out, uint32_t delta, uint32_t bias) {
    // With "bücher" the delta is 745 and the bias 72: the thresholds 1, 1 and 26 give the digits
    // 10, 21 and 0, written "kva".
    uint32_t q = delta;
    for (uint32_t k = kBase;; k += kBase) {
        uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        if (q < t) break;
        out.AppendChar(Digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
    }
    out.AppendChar(Digit(q));
}

bool ValidCodePoints(const uint32_t* cps, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (cps[i] > 0x10FFFF || (cps[i] >= 0xD800 && cps[i] <= 0xDFFF)) return false;
    return true;
}

// Smallest code point at or above n (the caller knows one exists).
uint32_t NextCodePoint(const uint32_t* cps, int32_t count, uint32_t n) {
    uint32_t m = 0xFFFFFFFF;
    for (int32_t i = 0; i < count; i++)
        if (cps[i] >= n && cps[i] < m) m = cps[i];
    return m;
}

} // namespace

namespace ZPunycode {

ZString Encode(const uint32_t* cps, int32_t count) {
    if (count < 0 || (count > 0 && !cps) || !ValidCodePoints(cps, count)) return ZString();
    ZString out;
    uint32_t basic = 0;
    for (int32_t i = 0; i < count; i++)
        if (cps[i] < 0x80) {
            out.AppendChar(static_cast<char>(cps[i]));
            basic++;
        }
    if (basic > 0) out.AppendChar('-');
    uint32_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
    while (handled < uint32_t(count)) {
        uint32_t m = NextCodePoint(cps, count, n);
        // Dividing instead of multiplying tests the sum before it can wrap 32 bits. Raising n by
        // one step costs handled + 1 positions, because the insertion can fall before, between or
        // after the code points already placed.
        if (m - n > (0xFFFFFFFFu - delta) / (handled + 1)) return ZString();
        delta += (m - n) * (handled + 1);
        n = m;
        for (int32_t i = 0; i < count; i++) {
            if (cps[i] < n && ++delta == 0) return ZString();
            if (cps[i] != n) continue;
            EmitDelta(out, delta, bias);
            bias = Adapt(delta, handled + 1, handled == basic);
            delta = 0;
            handled++;
        }
        delta++;
        n++;
    }
    return out;
}

} // namespace ZPunycode
