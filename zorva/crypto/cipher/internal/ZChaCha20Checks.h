// Argument checks shared by the ChaCha20 paths that may be called directly.
#pragma once

#include "ZMemOverlap.h"

#include <cstdint>

namespace ZChaCha20Checks {

// True when the keystream for `length` bytes from block `counter` would need
// a block counter of 2^32 or more.
inline bool CounterOverflows(uint32_t counter, int32_t length) {
    uint64_t blocks = ((uint64_t)length + 63) / 64;
    return (uint64_t)counter + blocks > (1ull << 32);
}

// The checks of the vector paths: false when nothing may be written.
inline bool Usable(const uint8_t* key, const uint8_t* nonce, const uint8_t* in, int32_t length,
                   const uint8_t* out) {
    return length > 0 && key != nullptr && nonce != nullptr && in != nullptr && out != nullptr &&
           !ZMemOverlapsElsewhere(out, in, length);
}

} // namespace ZChaCha20Checks
