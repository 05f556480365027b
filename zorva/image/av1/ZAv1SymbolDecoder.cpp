#include "ZAv1SymbolDecoder.h"

#include "ZAv1Math.h"

namespace {

constexpr int kProbShift = 6; // EC_PROB_SHIFT
constexpr int kMinProb = 4;   // EC_MIN_PROB

} // namespace

void ZAv1RefillBits(ZAv1SymbolDecoder* d) {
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

// The hot steps of every read, inlined into the readers below.
namespace {

inline uint32_t Take(ZAv1SymbolDecoder* d, int n) {
    if (n <= 0) return 0;
    if (d->windowCount < n) ZAv1RefillBits(d);
    uint32_t bits = uint32_t(d->window >> (64 - n));
    d->window <<= n;
    d->windowCount = d->windowCount > n ? d->windowCount - n : 0;
    return bits;
}

inline void Renormalize(ZAv1SymbolDecoder* d) {
    if (d->SymbolRange <= 0) d->SymbolRange = 1;
    // 15 - FloorLog2(SymbolRange); the range stays below 2^16.
    int bits = __builtin_clz(uint32_t(d->SymbolRange)) - 16;
    if (bits <= 0) return;
    d->SymbolRange <<= bits;
    int64_t available = d->SymbolMaxBits > 0 ? d->SymbolMaxBits : 0;
    int numBits = bits < available ? bits : int(available);
    uint32_t newData = Take(d, numBits);
    uint32_t padded = newData << (bits - numBits);
    d->SymbolValue = int32_t(padded ^ ((uint32_t(d->SymbolValue + 1) << bits) - 1));
    d->SymbolMaxBits -= bits;
}

} // namespace

uint32_t ZAv1TakeBits(ZAv1SymbolDecoder* d, int n) {
    return Take(d, n);
}

void ZAv1Renormalize(ZAv1SymbolDecoder* d) {
    Renormalize(d);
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
    int numBits = size * 8 < 15 ? int(size * 8) : 15;
    uint32_t buf = Take(d, numBits);
    d->SymbolValue = int32_t(((1u << 15) - 1) ^ (buf << (15 - numBits)));
    d->SymbolRange = 1 << 15;
    d->SymbolMaxBits = 8 * size - 15;
    d->disableUpdate = disable_cdf_update;
}

int ZAv1ReadSymbol(ZAv1SymbolDecoder* d, uint16_t* cdf, int N, bool adapt) {
    int32_t cur = d->SymbolRange;
    int32_t prev;
    int symbol = -1;
    do {
        symbol++;
        prev = cur;
        if (symbol == N - 1) {
            cur = 0;
            break;
        }
        int32_t f = (1 << 15) - cdf[symbol];
        cur = ((d->SymbolRange >> 8) * (f >> kProbShift) >> (7 - kProbShift)) +
              kMinProb * (N - symbol - 1);
    } while (d->SymbolValue < cur);
    d->SymbolRange = prev - cur;
    d->SymbolValue -= cur;
    Renormalize(d);
    if (adapt && !d->disableUpdate) ZAv1AdaptCdf(cdf, symbol, N);
    return symbol;
}

int ZAv1ReadBool(ZAv1SymbolDecoder* d) {
    int32_t split = ((d->SymbolRange >> 1) & ~0x7f) + kMinProb;
    int bit;
    if (d->SymbolValue < split) {
        bit = 1;
        d->SymbolRange = split;
    } else {
        bit = 0;
        d->SymbolValue -= split;
        d->SymbolRange -= split;
    }
    Renormalize(d);
    return bit;
}

uint32_t ZAv1ReadLiteral(ZAv1SymbolDecoder* d, int n) {
    uint32_t x = 0;
    for (int i = 0; i < n; i++)
        x = 2 * x + uint32_t(ZAv1ReadBool(d));
    return x;
}

uint32_t ZAv1ReadNs(ZAv1SymbolDecoder* d, uint32_t n) {
    if (n <= 1) return 0;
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
        if (int64_t(numSyms) <= int64_t(mk) + 3 * int64_t(a))
            return int32_t(ZAv1ReadNs(d, uint32_t(numSyms - mk))) + mk;
        if (!ZAv1ReadLiteral(d, 1)) return int32_t(ZAv1ReadLiteral(d, b2)) + mk;
        mk += a;
    }
}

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
    int32_t x = (r << 1) <= mx ? InverseRecenter(r, v) : mx - 1 - InverseRecenter(mx - 1 - r, v);
    return x + low;
}
