/*
 * Computes base^exponent mod modulus in time that varies with the exponent, so it suits public
 * exponents only. PublicOp checks the arguments, strips leading zeros, answers the trivial cases
 * and carves one scratch block into Montgomery state and work vectors. The base goes into odd[0]
 * in Montgomery form, Power leaves its result in acc, and FromMontgomery writes that out before
 * the scratch is released.
 */
#include "ZRsaMont.h"
#include "ZRsaRaw.h"
#include "ZRsaRawArgs.h"

namespace {

using ZRsa::MontMul;
using ZRsa::MontSqr;

constexpr int kStackCount = 64;
constexpr int kVectors = ZRsa::kMontVectors + 8 + 2;

struct Work {
    ZRsaMont mont;
    uint64_t* odd; // base^1, base^3, ..., base^15
    uint64_t* acc;
    uint64_t* square;
};

int Bit(const uint8_t* e, int32_t m) {
    return (e[m >> 3] >> (7 - (m & 7))) & 1;
}

// Left-to-right sliding windows of at most four bits over the public exponent.
void SlidingWindows(Work* w, const uint8_t* e, int32_t length) {
    const ZRsaMont* m = &w->mont;
    const int count = m->count;
    const int32_t total = length * 8;
    int32_t first = 0, last = total - 1;
    // Needs a set bit in e, or both scans would leave the string; PublicOp returns early for a
    // zero exponent.
    while (!Bit(e, first))
        ++first;
    while (!Bit(e, last))
        --last;

    MontSqr(m, w->square, w->odd);
    for (int j = 1; j < 8; ++j)
        MontMul(m, w->odd + j * count, w->odd + (j - 1) * count, w->square);

    bool started = false;
    for (int32_t pos = first; pos <= last;) {
        if (!Bit(e, pos)) {
            MontSqr(m, w->acc, w->acc);
            ++pos;
            continue;
        }
        // The window ends on a set bit, so value is odd and value >> 1 picks its entry. For 0xb7
        // the first window 1011 copies entry 5 (base^11), the zero bit squares it to base^22, and
        // 111 takes three squarings to base^176 and a product with base^7, giving base^183.
        int32_t end = pos + 3 < last ? pos + 3 : last;
        while (!Bit(e, end))
            --end;
        uint32_t value = 0;
        for (int32_t b = pos; b <= end; ++b)
            value = value << 1 | uint32_t(Bit(e, b));
        const uint64_t* entry = w->odd + (value >> 1) * count;
        if (!started) {
            // The accumulator is one: its squarings and product are a copy.
            for (int i = 0; i < count; ++i)
                w->acc[i] = entry[i];
            started = true;
        } else {
            for (int32_t b = pos; b <= end; ++b)
                MontSqr(m, w->acc, w->acc);
            MontMul(m, w->acc, w->acc, entry);
        }
        pos = end + 1;
    }
    // Zero bits below the last set bit still double the exponent: 6 is the window 11 (base^3) and
    // one squaring.
    for (int32_t b = last + 1; b < total; ++b)
        MontSqr(m, w->acc, w->acc);
}

void Power(Work* w, const uint8_t* e, int32_t length) {
    const ZRsaMont* m = &w->mont;
    const int count = m->count;
    // Sixteen squarings give base^65536 and one product base^65537, with no table to build.
    if (length == 3 && e[0] == 1 && e[1] == 0 && e[2] == 1) {
        for (int i = 0; i < count; ++i)
            w->acc[i] = w->odd[i];
        for (int s = 0; s < 16; ++s)
            MontSqr(m, w->acc, w->acc);
        MontMul(m, w->acc, w->acc, w->odd);
    } else if (length == 1 && e[0] == 3) {
        MontSqr(m, w->acc, w->odd);
        MontMul(m, w->acc, w->acc, w->odd);
    } else {
        SlidingWindows(w, e, length);
    }
}

} // namespace

namespace ZRsa {

bool PublicOp(const uint8_t* base, int32_t baseLength, const uint8_t* exponent,
              int32_t exponentLength, const uint8_t* modulus, int32_t modulusLength, uint8_t* out) {
    if (!RawArgsValid(base, baseLength, exponent, exponentLength, modulus, modulusLength, out))
        return false;
    const uint8_t* n = modulus;
    const int32_t nLength = SkipZeros(&n, modulusLength);
    // Tested before the exponent, since even x^0 is 0 modulo 1, and MontSetup does not take a
    // modulus of 1.
    if (nLength == 1 && n[0] == 1) {
        WriteSmall(out, modulusLength, 0);
        return true;
    }
    const uint8_t* e = exponent;
    const int32_t eLength = SkipZeros(&e, exponentLength);
    if (eLength == 0) {
        WriteSmall(out, modulusLength, 1);
        return true;
    }
    const uint8_t* b = base;
    const int32_t bLength = SkipZeros(&b, baseLength);

    const int count = (nLength + 7) / 8;
    // Moduli of up to 64 limbs (4096 bits) stay on the stack, needing at most 16 * 64 + 2 = 1026
    // limbs.
    uint64_t stack[kVectors * kStackCount + 2];
    RawScratch scratch;
    if (!AcquireScratch(&scratch, stack, sizeof(stack) / 8, uint64_t(kVectors) * count + 2))
        return false;
    Work w;
    uint64_t* v = scratch.limbs;
    MontSetup(&w.mont, n, nLength, v, count);
    v += kMontVectors * count + 2;
    w.odd = v;
    w.acc = v + 8 * count;
    w.square = w.acc + count;
    ToMontgomery(&w.mont, b, bLength, w.odd);
    Power(&w, e, eLength);
    FromMontgomery(&w.mont, w.acc, out, modulusLength);
    ReleaseScratch(&scratch);
    return true;
}

} // namespace ZRsa
