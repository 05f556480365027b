// Coefficient tokens of one block (RFC 6386's token tree, categories and
// bands), dequantised as they are read. Inline, so that the macroblock's
// local copy of the boolean decoder stays in registers over all its blocks.
#pragma once

#include "ZVp8BoolDecoder.h"
#include "ZVp8Tables.h"

#include <cstdint>

namespace zvp8 {

constexpr int32_t kEob = 11;
constexpr int32_t kCat1 = 5;
// The first three nodes (end of block, zero, one) are read inline; the
// walk goes on from the node after them.
constexpr int32_t kLargeTokens = 6;
static_assert(kZVp8CoeffTree[0] == -kEob && kZVp8CoeffTree[1] == 2 && kZVp8CoeffTree[2] == 0 &&
              kZVp8CoeffTree[3] == 4 && kZVp8CoeffTree[4] == -1 &&
              kZVp8CoeffTree[5] == kLargeTokens);
constexpr int32_t kCategoryBase[6] = {5, 7, 11, 19, 35, 67};

inline int32_t TokenValue(ZVp8BoolDecoder* d, int32_t token) {
    if (token < kCat1) return token;
    int32_t extra = 0;
    for (const uint8_t* p = kZVp8Pcat[token - kCat1]; *p; p++)
        extra = extra * 2 + d->ReadBit(*p);
    return kCategoryBase[token - kCat1] + extra;
}

// Bands by position, one past the end so that the probabilities for the
// token after position 15 can be looked up unconditionally.
constexpr uint8_t kBands[17] = {0, 1, 2, 3, 6, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7, 0};
constexpr bool BandsMatch() {
    for (int32_t n = 0; n < 16; n++)
        if (kBands[n] != kZVp8CoeffBands[n]) return false;
    return true;
}
static_assert(BandsMatch());

} // namespace zvp8

// One 4x4 block's tokens from `first` (0, or 1 when the DC comes from Y2),
// with `probs` the [band][context][node] probabilities of its block type.
// Each coefficient is stored dequantised at its place in raster order
// (`out` must start zeroed). Returns the position after the last token
// that was not the end of block: a non-zero token was read when it is
// above `first`, and coefficients past position 0 are present when it is
// above 1. After a zero token no end of block can follow, so zeros are
// read in a loop of their own.
[[gnu::always_inline]] inline int32_t ZVp8ReadTokens(ZVp8BoolDecoder* d,
                                                     const uint8_t (*probs)[3][11], int32_t context,
                                                     int32_t first, int32_t dcFactor,
                                                     int32_t acFactor, int16_t out[16]) {
    using namespace zvp8;
    const uint8_t* p = probs[kBands[first]][context];
    for (int32_t n = first; n < 16;) {
        if (!d->ReadBit(p[0])) return n;
        while (!d->ReadBit(p[1])) {
            if (++n == 16) return 16;
            p = probs[kBands[n]][0];
        }
        int32_t v = 1;
        if (!d->ReadBit(p[2])) {
            p = probs[kBands[n + 1]][1];
        } else {
            v = TokenValue(d, d->ReadTree<kZVp8CoeffTree, kLargeTokens>(p));
            p = probs[kBands[n + 1]][2];
        }
        out[kZVp8Zigzag[n]] = int16_t(d->ApplySign(v) * (n > 0 ? acFactor : dcFactor));
        n++;
    }
    return 16;
}
