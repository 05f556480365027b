// Cuts a fuzz input into pieces of 1 to 64 bytes chosen by a seed, so an
// engine sees the ways a network read can split what the peer sent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Length of the next piece; a zero seed hands over the whole rest at once.
inline size_t ZFuzzNextPiece(uint32_t& seed, size_t remaining) {
    if (!seed) return remaining;
    seed = seed * 1103515245u + 12345u;
    return std::min<size_t>(remaining, (seed >> 16) % 64 + 1);
}
