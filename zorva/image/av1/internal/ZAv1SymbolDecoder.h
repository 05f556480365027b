// ZAv1SymbolDecoder: the multi-symbol arithmetic decoder of one tile, with
// the read operations of the tile syntax. Reading never fails: bits past the
// tile's end read as zero, and SymbolMaxBits (which may go negative) tells
// afterwards whether the tile ran past its data.
#pragma once

#include <cstdint>

struct ZAv1SymbolDecoder {
    const uint8_t* cursor = nullptr; // next unread byte of the tile
    const uint8_t* end = nullptr;    // one past the tile's last byte
    uint64_t window = 0;             // buffered bits, the next bit at the top
    int32_t windowCount = 0;
    int32_t SymbolValue = 0;
    int32_t SymbolRange = 0;
    int64_t SymbolMaxBits = 0;
    uint8_t disableUpdate = 0; // disable_cdf_update of the frame
};

// init_symbol over `size` bytes of tile data.
void ZAv1InitSymbol(ZAv1SymbolDecoder* d, const uint8_t* data, int64_t size,
                    bool disable_cdf_update);
// A symbol 0..N-1 against `cdf` (N values then the counter); the CDF adapts
// when `adapt` is set and the frame allows updates.
int ZAv1ReadSymbol(ZAv1SymbolDecoder* d, uint16_t* cdf, int N, bool adapt = true);
// One equiprobable bit.
int ZAv1ReadBool(ZAv1SymbolDecoder* d);
// L(n): n bools, most significant first.
uint32_t ZAv1ReadLiteral(ZAv1SymbolDecoder* d, int n);
// NS(n) over bools; 0 for n <= 1.
uint32_t ZAv1ReadNs(ZAv1SymbolDecoder* d, uint32_t n);
// decode_signed_subexp_with_ref_bool(low, high, k, reference).
int32_t ZAv1ReadSubexpBool(ZAv1SymbolDecoder* d, int32_t low, int32_t high, int32_t k,
                           int32_t reference);

// The CDF update after decoding `symbol` of N.
void ZAv1AdaptCdf(uint16_t* cdf, int symbol, int N);
// The plain entry-by-entry update, kept as the reference of ZAv1AdaptCdf.
void ZAv1AdaptCdfScalar(uint16_t* cdf, int symbol, int N);
void ZAv1Renormalize(ZAv1SymbolDecoder* d);
void ZAv1RefillBits(ZAv1SymbolDecoder* d);
uint32_t ZAv1TakeBits(ZAv1SymbolDecoder* d, int n);
