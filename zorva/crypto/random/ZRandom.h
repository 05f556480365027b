// The random source of the signers (ECDSA nonce randomness, RSA-PSS salts):
// the system generator with a test that rejects stuck output.
#pragma once

#include <cstdint>

namespace ZRandom {

// Fills `length` bytes (1 to 2^30) from the system generator. A null buffer
// or a length out of range returns false and leaves the buffer untouched.
// Output of 32 bytes or more that comes back as one repeated byte is drawn
// once more; if the generator fails or the second draw is stuck as well, the
// buffer is zeroed and the result is false.
bool Fill(void* buffer, int32_t length);

// Fill over the given generator; tests feed it stuck or failing output.
using Generator = bool (*)(void* buffer, int32_t length);
bool FillWith(Generator draw, void* buffer, int32_t length);

// True when `length` is at least 32 and every byte equals the first.
bool IsStuck(const void* buffer, int32_t length);

} // namespace ZRandom
