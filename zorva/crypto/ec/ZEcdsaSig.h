// ECDSA signatures between their DER form (a SEQUENCE of two positive
// INTEGERs, RFC 3279) and the fixed-width r || s form of the curve code.
// Width is 1 to 124 bytes per value (32 for P-256, 48 for P-384, 66 for
// P-521). Decoding is strict DER: minimal lengths and integers, no trailing
// bytes, and r and s must be non-zero.
#pragma once

#include <cstdint>

namespace ZEcdsaSig {

// DER -> r and s, each `width` bytes, big-endian, zero-padded in front. Any
// failure zeroes both outputs (as far as they are given and the width is
// valid) and returns false.
bool FromDer(const uint8_t* der, int32_t length, uint8_t* r, uint8_t* s, int32_t width);
// FromDer at width 32 into one 64-byte r || s. False when `out` is null.
bool FromDer256(const uint8_t* der, int32_t length, uint8_t* out);

// r and s (`width` bytes each) -> DER; returns the number of bytes written,
// or 0 (nothing written) for a null pointer, a bad width or a zero value.
// `out` needs 2 * width + 9 bytes at most (72 for width 32, 104 for 48, 141
// for 66).
int32_t ToDer(const uint8_t* r, const uint8_t* s, int32_t width, uint8_t* out);
// ToDer of a 64-byte r || s at width 32; a null input zeroes 72 bytes of `out`.
int32_t ToDer256(const uint8_t* rs, uint8_t* out);

} // namespace ZEcdsaSig
