// The symbol reads inlined into the coefficient loops, with the symbol
// count known at compile time. They decode and adapt exactly as the
// out-of-line readers of ZAv1SymbolDecoder.h, which are built from them.
// Symbols are close to random, so every step is free of data-dependent
// branches: the search compares against all boundaries at once and the
// adaptation selects per entry. A loop may copy the decoder into a local
// one; with nothing called out of line it then lives in registers.
#pragma once

#include "ZAv1SymbolDecoder.h"

#include <cstdint>

// Forced: the compiler would keep a call per read otherwise.
#define ZAV1_SYMBOL_INLINE inline __attribute__((always_inline))

constexpr int kZAv1ProbShift = 6; // EC_PROB_SHIFT
constexpr int kZAv1MinProb = 4;   // EC_MIN_PROB

// Tops the window up to more than 32 bits while data lasts.
ZAV1_SYMBOL_INLINE void ZAv1RefillInline(ZAv1SymbolDecoder* d) {
    if (d->windowCount <= 32 && d->end - d->cursor >= 4) {
        const uint8_t* p = d->cursor;
        uint64_t word = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
        d->window |= word << (32 - d->windowCount);
        d->windowCount += 32;
        d->cursor += 4;
        return;
    }
    while (d->cursor < d->end && d->windowCount <= 56) {
        d->window |= uint64_t(*d->cursor++) << (56 - d->windowCount);
        d->windowCount += 8;
    }
}

// n is 0 to 16.
ZAV1_SYMBOL_INLINE uint32_t ZAv1TakeInline(ZAv1SymbolDecoder* d, int n) {
    if (d->windowCount < n) ZAv1RefillInline(d);
    uint32_t bits = uint32_t(d->window >> 1 >> (63 - n));
    d->window <<= n;
    d->windowCount = d->windowCount > n ? d->windowCount - n : 0;
    return bits;
}

// Bits past the tile's end read as zero, so no clamp to the bits left is
// needed: the window holds nothing but tile data. Without a test for a
// shift of zero, as likely as not after a probable symbol.
ZAV1_SYMBOL_INLINE void ZAv1RenormalizeInline(ZAv1SymbolDecoder* d) {
    if (d->SymbolRange <= 0) d->SymbolRange = 1;
    // 15 - FloorLog2(SymbolRange); the range stays below 2^16.
    int bits = __builtin_clz(uint32_t(d->SymbolRange)) - 16;
    bits = bits > 0 ? bits : 0;
    d->SymbolRange <<= bits;
    uint32_t mask = (1u << bits) - 1;
    d->SymbolValue = int32_t(uint32_t(d->SymbolValue) << bits | (~ZAv1TakeInline(d, bits) & mask));
    d->SymbolMaxBits -= bits;
}

// Boundary i is the value below which symbol i is passed over. They fall
// strictly (the CDF never falls and each step adds the minimum
// probability), so those above the value form a prefix: the symbol is its
// length, the interval's top its last boundary (the range for an empty
// prefix) and the bottom the boundary after it (0 when there is none).
// Masks pick them out; the compiler turns plain selects back into branches.
ZAV1_SYMBOL_INLINE int ZAv1SearchSymbolN(ZAv1SymbolDecoder* d, const uint16_t* cdf, int N) {
    int32_t range = d->SymbolRange, r8 = range >> 8, value = d->SymbolValue;
    int32_t top = 0, bottom = 0, before = range, beforeAbove = -1;
    int symbol = 0;
#pragma GCC unroll 16
    for (int i = 0; i < N - 1; i++) {
        int32_t f = (1 << 15) - cdf[i];
        int32_t bound =
            ((r8 * (f >> kZAv1ProbShift)) >> (7 - kZAv1ProbShift)) + kZAv1MinProb * (N - i - 1);
        int32_t above = -int32_t(value < bound); // all ones or zero
        symbol -= above;
        top |= before & beforeAbove & ~above;
        bottom |= bound & ~above & beforeAbove;
        before = bound;
        beforeAbove = above;
    }
    top |= before & beforeAbove;
    d->SymbolRange = top - bottom;
    d->SymbolValue = value - bottom;
    return symbol;
}

template <int N>
ZAV1_SYMBOL_INLINE int ZAv1SearchSymbol(ZAv1SymbolDecoder* d, const uint16_t* cdf) {
    return ZAv1SearchSymbolN(d, cdf, N);
}

// Entries below the symbol move toward 0, the others toward 32768; both as
// one rounded-down shift of the distance, the downward one by adding
// 2^rate - 1 first.
template <int N>
ZAV1_SYMBOL_INLINE void ZAv1AdaptCdfOf(uint16_t* cdf, int symbol) {
    constexpr int kLog2 = N >= 4 ? 2 : N >= 2 ? 1 : 0;
    int counter = cdf[N];
    int rate = 3 + kLog2 + (counter > 15) + (counter >= 32);
    int round = (1 << rate) - 1;
#pragma GCC unroll 16
    for (int i = 0; i < N - 1; i++) {
        int v = cdf[i];
        int lower = -int(i < symbol);
        cdf[i] = uint16_t(v + ((((32768 & ~lower) - v) + (round & lower)) >> rate));
    }
    cdf[N] = uint16_t(counter + (counter < 32));
}

template <int N>
ZAV1_SYMBOL_INLINE int ZAv1ReadSymbolOf(ZAv1SymbolDecoder* d, uint16_t* cdf) {
    int symbol = ZAv1SearchSymbol<N>(d, cdf);
    ZAv1RenormalizeInline(d);
    if (!d->disableUpdate) ZAv1AdaptCdfOf<N>(cdf, symbol);
    return symbol;
}

ZAV1_SYMBOL_INLINE int ZAv1ReadBoolInline(ZAv1SymbolDecoder* d) {
    int32_t split = ((d->SymbolRange >> 1) & ~0x7f) + kZAv1MinProb;
    int32_t one = -int32_t(d->SymbolValue < split); // all ones for a 1
    d->SymbolValue -= split & ~one;
    d->SymbolRange = (split & one) | ((d->SymbolRange - split) & ~one);
    ZAv1RenormalizeInline(d);
    return one & 1;
}
