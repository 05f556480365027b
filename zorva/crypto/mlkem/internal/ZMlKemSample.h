// Sampling of ML-KEM-768 polynomials from seeds.
#pragma once

#include "ZMlKemPoly.h"

#include <cstdint>

namespace ZMlKem768 {

// Matrix entry in the transform domain: rejection sampling of SHAKE128 over
// rho || b1 || b2. Only the public rho steers the loop.
void SampleNtt(ZMlKemPoly* out, const uint8_t rho[32], uint8_t b1, uint8_t b2);

// Centered binomial noise with eta = 2 from PRF(seed, n) = SHAKE256(seed || n)
// of 128 bytes; branch-free on the secret seed.
void SamplePolyCbd(ZMlKemPoly* out, const uint8_t seed[32], uint8_t n);

} // namespace ZMlKem768
