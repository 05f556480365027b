/*
 * Computes base^exponent mod n with fixed 4-bit windows over Montgomery products. PrivateOp lays
 * out the Montgomery vectors, a table of the powers 0 to 15 and two work vectors in one scratch
 * block, lets Exponentiate walk the exponent, and converts the result back to bytes. Each window
 * after the first costs four squarings and one product, zero nibbles included, and table entries
 * are picked by scanning the whole table, so the sequence of steps follows the exponent's length
 * and not its value.
 */
#include "ZRsaMont.h"
#include "ZRsaRaw.h"
#include "ZRsaRawArgs.h"

namespace {

constexpr int kStackCount = 64; // moduli up to 4096 bits stay off the heap
constexpr int kVectors = ZRsa::kMontVectors + 16 + 2;

struct Work {
    ZRsaMont mont;
    uint64_t* table;
    uint64_t* acc;
    uint64_t* pick;
};

void Exponentiate(Work* w, const uint8_t* exponent, int32_t length) {
    const ZRsaMont* m = &w->mont;
    const int count = m->count;
    bool first = true;
    for (int32_t i = 0; i < length; ++i) {
        for (int shift = 4; shift >= 0; shift -= 4) {
            const uint32_t nibble = uint32_t(exponent[i] >> shift) & 15;
            // For the single exponent byte 0xB5, acc starts as base^11; four squarings and a
            // product with base^5 then give base^(11 * 16 + 5) = base^181.
            if (first) {
                ZRsa::SelectWindow(w->table, count, nibble, w->acc);
                first = false;
                continue;
            }
            for (int s = 0; s < 4; ++s)
                ZRsa::MontSqr(m, w->acc, w->acc);
            ZRsa::SelectWindow(w->table, count, nibble, w->pick);
            ZRsa::MontMul(m, w->acc, w->acc, w->pick);
        }
    }
}

} // namespace

namespace ZRsa {

bool PrivateOp(const uint8_t* base, int32_t baseLength, const uint8_t* exponent,
               int32_t exponentLength, const uint8_t* modulus, int32_t modulusLength,
               uint8_t* out) {
    if (!RawArgsValid(base, baseLength, exponent, exponentLength, modulus, modulusLength, out))
        return false;
    const uint8_t* n = modulus;
    const int32_t nLength = SkipZeros(&n, modulusLength);
    if (nLength == 1 && n[0] == 1) {
        WriteSmall(out, modulusLength, 0);
        return true;
    }
    if (exponentLength == 0) {
        WriteSmall(out, modulusLength, 1);
        return true;
    }
    const int count = (nLength + 7) / 8;
    uint64_t stack[kVectors * kStackCount + 2];
    RawScratch scratch;
    if (!AcquireScratch(&scratch, stack, sizeof(stack) / 8, uint64_t(kVectors) * count + 2))
        return false;

    Work w;
    uint64_t* v = scratch.limbs;
    MontSetup(&w.mont, n, nLength, v, count);
    // The 2 extra limbs are the end of the Montgomery tmp area, which takes 2 * count + 2; a table
    // placed any earlier would be overwritten by the products.
    v += kMontVectors * count + 2;
    w.table = v;
    w.acc = v + 16 * count;
    w.pick = w.acc + count;

    uint64_t* t = w.table;
    for (int i = 0; i < count; ++i)
        t[i] = w.mont.one[i];
    ToMontgomery(&w.mont, base, baseLength, t + count);
    for (int j = 2; j < 16; ++j)
        MontMul(&w.mont, t + j * count, t + (j - 1) * count, t + count);

    Exponentiate(&w, exponent, exponentLength);
    FromMontgomery(&w.mont, w.acc, out, modulusLength);
    ReleaseScratch(&scratch);
    return true;
}

} // namespace ZRsa
