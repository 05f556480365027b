// Huffman decoding one symbol per step: a 9-bit lookup answers the short
// codes, and the canonical order of the code answers the long ones with one
// comparison per length. The tables are built once per process.
#include "ZHpackHuffman.h"

#include "ZHpackTables.h"

#include <mutex>

namespace {

constexpr uint32_t kFastBits = 9;
constexpr uint32_t kMaxBits = 30;

struct DecodeTables {
    // Codes of up to kFastBits bits by their leading bits: length << 8 | symbol,
    // 0 where the code is longer.
    uint16_t fast[1u << kFastBits];
    // Per length: first canonical code, end of the codes (exclusive), and the
    // position of the first symbol of that length in `symbols`.
    uint32_t first[kMaxBits + 1], limit[kMaxBits + 1], offset[kMaxBits + 1];
    uint8_t symbols[256];
};

DecodeTables gTables;
std::once_flag gTablesOnce;

// Only the 256 byte symbols: EOS is never decoded, so its code stays past
// every limit and ends in a failure.
void BuildTables() {
    DecodeTables& t = gTables;
    uint32_t counts[kMaxBits + 1] = {};
    for (uint32_t s = 0; s < 256; s++)
        counts[kZHpackHuffmanCode[s].bits]++;
    uint32_t code = 0, position = 0;
    for (uint32_t len = 1; len <= kMaxBits; len++) {
        t.first[len] = code;
        t.offset[len] = position;
        t.limit[len] = code + counts[len];
        position += counts[len];
        code = (code + counts[len]) << 1;
    }
    uint32_t fill[kMaxBits + 1] = {};
    for (uint32_t s = 0; s < 256; s++) {
        const ZHpackHuffmanSymbol& h = kZHpackHuffmanCode[s];
        t.symbols[t.offset[h.bits] + fill[h.bits]++] = uint8_t(s);
        if (h.bits > kFastBits) continue;
        uint32_t start = h.code << (kFastBits - h.bits);
        for (uint32_t i = 0; i < (1u << (kFastBits - h.bits)); i++)
            t.fast[start + i] = uint16_t(h.bits << 8 | s);
    }
}

// Decodes the symbol at the front of a 30-bit window; its length, or 0.
uint32_t DecodeSymbol(const DecodeTables& t, uint32_t window, uint8_t* symbol) {
    uint16_t f = t.fast[window >> (kMaxBits - kFastBits)];
    if (f) {
        *symbol = uint8_t(f);
        return f >> 8;
    }
    for (uint32_t len = kFastBits + 1; len <= kMaxBits; len++) {
        uint32_t code = window >> (kMaxBits - len);
        if (code < t.limit[len]) {
            *symbol = t.symbols[t.offset[len] + code - t.first[len]];
            return len;
        }
    }
    return 0;
}

} // namespace

bool ZHpackHuffmanDecode(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outCapacity,
                         uint32_t* outLength) {
    std::call_once(gTablesOnce, BuildTables);
    const DecodeTables& t = gTables;
    uint64_t acc = 0; // the low `bits` bits are pending input
    uint32_t bits = 0, in = 0, n = 0;
    for (;;) {
        while (bits <= 56 && in < length) {
            acc = acc << 8 | data[in++];
            bits += 8;
        }
        if (bits == 0) break;
        // Missing bits past the end read as ones, the padding's value: a code
        // found that way lies wholly inside the input only if it is not longer.
        uint32_t window =
            bits >= kMaxBits ? uint32_t(acc >> (bits - kMaxBits))
                             : uint32_t(acc << (kMaxBits - bits)) | ((1u << (kMaxBits - bits)) - 1);
        window &= (1u << kMaxBits) - 1;
        uint8_t symbol = 0;
        uint32_t len = DecodeSymbol(t, window, &symbol);
        if (len == 0 && bits >= kMaxBits) return false; // EOS or no code
        if (len == 0 || len > bits) break;
        if (n == outCapacity) return false;
        out[n++] = symbol;
        bits -= len;
        acc &= (uint64_t(1) << bits) - 1;
    }
    uint64_t ones = (uint64_t(1) << bits) - 1;
    if (bits > 7 || (acc & ones) != ones) return false;
    *outLength = n;
    return true;
}
