// An RSA key as handed over by certificates and the TLS client: the modulus
// n, then the exponent (e for verification, d for signing). There is no CRT
// form. The rules below are applied by every signing and verifying function
// before any arithmetic.
#pragma once

#include "ZBigNum.h"

struct ZRsaKey {
    ZBigNum n;
    ZBigNum exponent;
};

namespace ZRsa {

// n: present, non-negative, non-zero, odd, and at least 3 when one byte long.
bool ModulusValid(const ZBigNum* n);
// e: the same rules as n, and smaller than n.
bool PublicExponentValid(const ZBigNum* e, const ZBigNum* n);
// d: present, non-negative, non-zero, at least 2 when one byte long; it need
// be neither odd nor smaller than n.
bool PrivateExponentValid(const ZBigNum* d);

} // namespace ZRsa
