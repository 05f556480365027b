/*
 * Checks the numbers of an RSA key on their magnitude bytes, so that signing and verifying can
 * count on an odd modulus and an exponent in range.
 */
#include "ZRsaKey.h"

namespace {

// Present, non-negative and non-zero; `least` bounds a one-byte value.
bool Usable(const ZBigNum* x, int least) {
    const uint8_t* p;
    int32_t len;
    if (!ZBigNum::GetMagnitude(x, &p, &len)) return false;
    return len > 1 || p[0] >= least;
}

bool Odd(const ZBigNum* x) {
    const uint8_t* p;
    int32_t len;
    // The last byte is the least significant one.
    return ZBigNum::GetMagnitude(x, &p, &len) && (p[len - 1] & 1);
}

} // namespace

namespace ZRsa {

bool ModulusValid(const ZBigNum* n) {
    return Usable(n, 3) && Odd(n);
}

bool PublicExponentValid(const ZBigNum* e, const ZBigNum* n) {
    return Usable(e, 3) && Odd(e) && ZBigNum::Compare(e, n) < 0;
}

bool PrivateExponentValid(const ZBigNum* d) {
    return Usable(d, 2);
}

} // namespace ZRsa
