// Signed-window (wNAF) recoding of a public scalar for the variable-time
// verifier: fewer additions than plain windows and no table of even multiples.
#pragma once

#include <cstdint>

// Digits of k (bits / 32 little-endian words) in width-w non-adjacent form:
// each zero or odd with |digit| < 2^(w-1), and k = sum of digits[i] * 2^i.
// Writes bits + w digits (w from 2 to 8) and returns how many lead up to the
// highest non-zero one: 0 for k = 0. Variable time: public scalars only.
int ZEcWnaf(int8_t* digits, const uint32_t* k, int bits, int w);
