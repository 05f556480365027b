/*
 * Checks arguments, strips leading zeros and manages wiped scratch memory for the raw RSA
 * operations.
 */
#include "ZRsaRawArgs.h"

#include "ZAlloc.h"
#include "ZRsaRaw.h"
#include "ZSecureZero.h"

namespace ZRsa {

bool RawArgsValid(const uint8_t* base, int32_t baseLength, const uint8_t* exponent,
                  int32_t exponentLength, const uint8_t* modulus, int32_t modulusLength,
                  const uint8_t* out) {
    if (!modulus || !out) return false;
    if (modulusLength < 1 || modulusLength > kMaxModulusBytes) return false;
    if (baseLength < 0 || exponentLength < 0) return false;
    if ((!base && baseLength) || (!exponent && exponentLength)) return false;
    // Montgomery reduction needs an inverse of n mod 2^64, which only an odd n has. An odd last
    // byte also means SkipZeros leaves at least one byte of modulus.
    return (modulus[modulusLength - 1] & 1) != 0;
}

int32_t SkipZeros(const uint8_t** bytes, int32_t length) {
    while (length > 0 && **bytes == 0) {
        ++*bytes;
        --length;
    }
    return length;
}

bool AcquireScratch(RawScratch* s, uint64_t* stack, uint64_t stackLimbs, uint64_t limbs) {
    // Sizes count 64-bit limbs, and release wipes this many, not the whole stack array.
    s->size = limbs;
    s->heap = limbs > stackLimbs;
    s->limbs = s->heap ? static_cast<uint64_t*>(ZMalloc(limbs * 8)) : stack;
    return s->limbs != nullptr;
}

void ReleaseScratch(RawScratch* s) {
    if (!s->limbs) return;
    ZSecureZero(s->limbs, s->size * 8);
    if (s->heap) ZFree(s->limbs);
    s->limbs = nullptr;
}

void WriteSmall(uint8_t* out, int32_t length, uint8_t small) {
    for (int32_t i = 0; i < length; ++i)
        out[i] = 0;
    // Needs length of at least 1, which RawArgsValid ensures for the modulus length.
    out[length - 1] = small;
}

} // namespace ZRsa
