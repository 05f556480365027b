// One-shot hashing for the 64-byte-block hashes with a big-endian bit length
// (SHA-1, SHA-224/256): whole blocks straight from the input, then the padded
// tail; the state is written out and every temporary wiped.
#pragma once

#include "ZSecureZero.h"
#include "ZShaBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t StateBytes>
inline void ZMdOneShot64(const void* data, uint64_t length, const uint8_t* initialState,
                         void (*compress)(const uint8_t*, size_t, uint8_t*), uint8_t* out) {
    uint8_t state[StateBytes];
    uint8_t pad[128] = {};
    memcpy(state, initialState, StateBytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    compress(p, length / 64, state);
    size_t rest = length % 64;
    if (rest > 0) memcpy(pad, p + (length - rest), rest);
    pad[rest] = 0x80;
    size_t padBlocks = rest < 56 ? 1 : 2;
    ZStoreBe64(pad + 64 * padBlocks - 8, length * 8);
    compress(pad, padBlocks, state);
    memcpy(out, state, StateBytes);
    ZSecureZero(state, sizeof state);
    ZSecureZero(pad, sizeof pad);
}
