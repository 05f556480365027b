/*
 * Arithmetic decoder for AV1 tile data, with adaptive symbols, single bits, literals, and
 * non-uniform and subexponential codes on top. ZAv1InitSymbol has to run first on a tile's bytes;
 * the readers then advance the same ZAv1SymbolDecoder state, so they must be called in bitstream
 * order. The composite codes all come down to ZAv1ReadBool through ZAv1ReadLiteral, and only
 * ZAv1ReadSymbol adapts a CDF.
 */
#include "ZAv1SymbolDecoder.h"
#include "ZAv1SymbolInline.h"

#include "ZAv1Math.h"

void ZAv1RefillBits(ZAv1SymbolDecoder* d) {
    ZAv1RefillInline(d);
}

uint32_t ZAv1TakeBits(ZAv1SymbolDecoder* d, int n) {
    return n > 0 ? ZAv1TakeInline(d, n) : 0;
}

void ZAv1Renormalize(ZAv1SymbolDecoder* d) {
    ZAv1RenormalizeInline(d);
}

void ZAv1InitSymbol(ZAv1SymbolDecoder* d, const uint8_t* data, int64_t size,
                    bool disable_cdf_update) {
    if (!data || size < 0) size = 0;
    d->cursor = data;
    d->end = data + size;
    d->window = 0;
    d->windowCount = 0;
    ZAv1RefillBits(d);
    if (d->windowCount <= 32) ZAv1RefillBits(d);
    // A one-byte tile supplies just 8 of the 15 starting bits; the shift below pads the rest with
    // zeros before the inversion.
    int numBits = size * 8 < 15 ? int(size * 8) : 15;
    uint32_t buf = ZAv1TakeBits(d, numBits);
    d->SymbolValue = int32_t(((1u << 15) - 1) ^ (buf << (15 - numBits)));
    d->SymbolRange = 1 << 15;
    // Bits left after the first 15, so a one-byte tile starts at -7. DecodeOneTile uses this count
    // to detect reading too far past the end.
    d->SymbolMaxBits = 8 * size - 15;
    d->disableUpdate = disable_cdf_update;
}

int ZAv1ReadSymbol(ZAv1SymbolDecoder* d, uint16_t* cdf, int N, bool adapt) {
    int symbol = ZAv1SearchSymbolN(d, cdf, N);
    ZAv1RenormalizeInline(d);
    if (adapt && !d->disableUpdate) ZAv1AdaptCdf(cdf, symbol, N);
    return symbol;
}

int ZAv1ReadBool(ZAv1SymbolDecoder* d) {
    return ZAv1ReadBoolInline(d);
}

uint32_t ZAv1ReadLiteral(ZAv1SymbolDecoder* d, int n) {
    uint32_t x = 0;
    for (int i = 0; i < n; i++)
        x = 2 * x + uint32_t(ZAv1ReadBool(d));
    return x;
}

uint32_t ZAv1ReadNs(ZAv1SymbolDecoder* d, uint32_t n) {
    if (n <= 1) return 0;
    // Short codes go to the first m values. For n = 5, w is 3 and m is 3: two bits give 0 to 2
    // directly, while 3 takes one more bit and becomes 3 or 4.
    int w = ZAv1FloorLog2(n) + 1;
    uint32_t m = uint32_t((uint64_t(1) << w) - n);
    uint32_t v = ZAv1ReadLiteral(d, w - 1);
    if (v < m) return v;
    return (v << 1) - m + ZAv1ReadLiteral(d, 1);
}

namespace {

// decode_subexp_bool; the interval stops growing past 24-bit exponents.
int32_t DecodeSubexpBool(ZAv1SymbolDecoder* d, int32_t numSyms, int32_t k) {
    int32_t mk = 0;
    for (int32_t i = 0;; i++) {
        int32_t b2 = i ? k + i - 1 : k;
        if (b2 > 24) return mk;
        int32_t a = 1 << b2;
        // Once at most three intervals' worth of values remain, they are coded in one go. With
        // numSyms 26 and k 3, a 0 bit selects 0 to 7 and a 1 bit leads to ReadNs over the other
        // 18, offset by 8.
        if (int64_t(numSyms) <= int64_t(mk) + 3 * int64_t(a))
            return int32_t(ZAv1ReadNs(d, uint32_t(numSyms - mk))) + mk;
        if (!ZAv1ReadLiteral(d, 1)) return int32_t(ZAv1ReadLiteral(d, b2)) + mk;
        mk += a;
    }
}

// Undoes an ordering by distance from r: for r = 3, v of 0, 1, 2, 3, 4, 5 gives 3, 2, 4, 1, 5, 0,
// and from 6 on v stands for itself.
int32_t InverseRecenter(int32_t r, int32_t v) {
    if (v > 2 * r) return v;
    if (v & 1) return r - ((v + 1) >> 1);
    return r + (v >> 1);
}

} // namespace

int32_t ZAv1ReadSubexpBool(ZAv1SymbolDecoder* d, int32_t low, int32_t high, int32_t k,
                           int32_t reference) {
    int32_t mx = high - low;
    if (mx <= 1) return low;
    int32_t r = ZAv1Clip3(0, mx - 1, reference - low);
    int32_t v = DecodeSubexpBool(d, mx, k);
    // A reference in the upper half is mirrored, so that small codes still mean values near it.
    // high itself is exclusive.
    int32_t x = (r << 1) <= mx ? InverseRecenter(r, v) : mx - 1 - InverseRecenter(mx - 1 - r, v);
    return x + low;
}
