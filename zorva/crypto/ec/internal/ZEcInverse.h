// The inverse of a public value for the verifier: binary extended Euclid,
// a few microseconds where the constant-time exponentiation takes hundreds
// of products. Variable time: never for a secret.
#pragma once

#include <cstdint>

#include "ZEcField.h"

// out = a^-1 mod m for 1 <= a < m and an odd prime m; plain values (not
// Montgomery form), N words.
template <int N>
void ZEcInvertVartime(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m);
