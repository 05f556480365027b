// Huffman tree descriptions and literal streams.
#include "ZZstdInternal.h"

namespace {

// Decodes Huffman-coded literals. ZZstdReadHuffmanTree obtains weights, packed or FSE-compressed,
// ZZstdWeightsToHuffmanTable turns them into code lengths, and ZZstdBuildHuffmanTable fills a flat
// table indexed by the next maxBits bits. One lookup then gives a symbol and the length to
// consume. Decoding a symbol neither refills nor checks the reader, so the callers must reload it
// before each group of up to four. A stream is accepted only if its symbols use it up exactly.
inline uint8_t DecodeOne(ZZstdBackReader* r, const ZZstdHuffmanTable* t) {
    const ZZstdHuffmanEntry& e = t->entries[ZZstdBackPeek(r, t->maxBits)];
    r->consumed += e.length;
    return e.symbol;
}

// n symbols; a reload every 4 keeps at least 44 bits at hand (4 x 11).
bool DecodeRun(ZZstdBackReader* r, const ZZstdHuffmanTable* t, uint8_t* out, int64_t n) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        if (!ZZstdBackReload(r)) return false;
        out[i] = DecodeOne(r, t);
        out[i + 1] = DecodeOne(r, t);
        out[i + 2] = DecodeOne(r, t);
        out[i + 3] = DecodeOne(r, t);
    }
    // This reload serves the last three symbols at most; the one after the loop tells whether they
    // ran past the start.
    if (!ZZstdBackReload(r)) return false;
    for (; i < n; i++)
        out[i] = DecodeOne(r, t);
    return ZZstdBackReload(r);
}

uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool ZZstdDecodeHuffmanWeights(const uint8_t* data, int64_t size, uint8_t* weights,
                               int32_t* count) {
    ZZstdCursor c{data, size, 0, false};
    ZZstdFseTable t;
    if (!ZZstdReadFseTable(&c, 7, 255, &t)) return false;
    ZZstdBackReader r;
    if (!ZZstdBackInit(&r, c.data, c.remaining)) return false;
    uint32_t state[2];
    state[0] = uint32_t(ZZstdBackRead(&r, t.accuracyLog));
    ZZstdBackReload(&r);
    state[1] = uint32_t(ZZstdBackRead(&r, t.accuracyLog));
    ZZstdBackReload(&r);
    // Two interleaved states; once an update reads past the stream start, the
    // other state's symbol is the last weight.
    int32_t n = 0;
    for (int32_t k = 0;; k ^= 1) {
        // A round can store two weights, so the count ends at 255 at most. That leaves room in a
        // 256-entry array for the implied last symbol.
        if (n > 253) return false;
        const ZZstdFseEntry& e = t.entries[state[k]];
        weights[n++] = e.symbol;
        state[k] = e.baseline + uint32_t(ZZstdBackRead(&r, e.bits));
        if (!ZZstdBackReload(&r)) {
            weights[n++] = t.entries[state[k ^ 1]].symbol;
            break;
        }
    }
    *count = n;
    return true;
}

bool ZZstdReadHuffmanTree(ZZstdCursor* c, ZZstdHuffmanTable* t) {
    t->valid = false;
    const uint8_t* head = ZZstdTakeBytes(c, 1);
    if (!head) return false;
    uint8_t weights[256];
    int32_t count = 0;
    if (*head >= 128) {
        // The packed form holds 1 to 128 weights, two per byte with the high half first. A head of
        // 130 means 3 weights in 2 bytes.
        count = *head - 127;
        const uint8_t* p = ZZstdTakeBytes(c, (count + 1) / 2);
        if (!p) return false;
        for (int32_t i = 0; i < count; i++)
            weights[i] = i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4;
    } else {
        // Here the head is the byte length of the compressed weights. A length of 0 fails when the
        // table's first bits are read.
        const uint8_t* p = ZZstdTakeBytes(c, *head);
        if (!p || !ZZstdDecodeHuffmanWeights(p, *head, weights, &count)) return false;
    }
    return ZZstdWeightsToHuffmanTable(weights, count, t);
}

bool ZZstdWeightsToHuffmanTable(const uint8_t* weights, int32_t count, ZZstdHuffmanTable* t) {
    uint32_t sum = 0, ones = 0;
    for (int32_t i = 0; i < count; i++) {
        if (weights[i] > 11) return false;
        // A weight w claims 2^(w-1) table entries, and weight 0 marks an unused symbol.
        if (weights[i]) sum += 1u << (weights[i] - 1);
        ones += weights[i] == 1;
    }
    if (sum == 0) return false;
    // Weights 4, 3, 2, 0, 1 sum to 15, so maxBits is 4 and the rest is 1. The implied last weight
    // is then 1, and the lengths become 1, 2, 3, 0, 4, 4.
    int32_t maxBits = ZZstdHighBit(sum) + 1;
    if (maxBits > kZZstdMaxHuffmanBits) return false;
    uint32_t rest = (1u << maxBits) - sum;
    if (rest & (rest - 1)) return false; // the implied last weight needs a power of two
    int32_t last = ZZstdHighBit(rest) + 1;
    ones += last == 1;
    // A complete code has an even number, at least two, of longest codes.
    if (ones < 2 || (ones & 1)) return false;
    uint8_t lengths[256];
    for (int32_t i = 0; i < count; i++)
        lengths[i] = weights[i] ? uint8_t(maxBits + 1 - weights[i]) : 0;
    lengths[count] = uint8_t(maxBits + 1 - last);
    return ZZstdBuildHuffmanTable(lengths, count + 1, maxBits, t);
}

bool ZZstdBuildHuffmanTable(const uint8_t* lengths, int32_t symbols, int32_t maxBits,
                            ZZstdHuffmanTable* t) {
    int32_t size = 1 << maxBits, at = 0;
    // The longest codes take the lowest entries, and equal lengths follow symbol order. With
    // maxBits 4, a 4-bit code fills one entry and a 1-bit code fills 8.
    for (int32_t len = maxBits; len >= 1; len--) {
        for (int32_t s = 0; s < symbols; s++) {
            if (lengths[s] != len) continue;
            int32_t span = 1 << (maxBits - len);
            if (at + span > size) return false;
            for (int32_t i = 0; i < span; i++)
                t->entries[at + i] = ZZstdHuffmanEntry{uint8_t(s), uint8_t(len)};
            at += span;
        }
    }
    // A code that leaves entries unfilled is refused, so no lookup can meet an unset entry.
    if (at != size) return false;
    t->maxBits = maxBits;
    t->valid = true;
    return true;
}

bool ZZstdDecodeHuffmanStream(const ZZstdHuffmanTable* t, const uint8_t* data, int64_t size,
                              uint8_t* out, int64_t count) {
    ZZstdBackReader r;
    return ZZstdBackInit(&r, data, size) && DecodeRun(&r, t, out, count) && ZZstdBackFinished(&r);
}

bool ZZstdDecodeHuffmanStreams4(const ZZstdHuffmanTable* t, const uint8_t* data, int64_t size,
                                uint8_t* out, int64_t count) {
    if (size < 6) return false;
    // Three 16-bit sizes come first; the fourth stream takes whatever is left.
    int64_t s1 = Le16(data), s2 = Le16(data + 2), s3 = Le16(data + 4);
    int64_t s4 = size - 6 - s1 - s2 - s3;
    // The first three parts round up: 10 symbols split into 3, 3, 3 and 1. With 5 the last would
    // be -1, which is refused.
    int64_t seg = (count + 3) / 4, last = count - 3 * seg;
    // This comes before the stream pointers are formed, because sizes that overrun the data show
    // up as a fourth size below 1.
    if (s4 < 1 || last < 0) return false;
    const uint8_t* p = data + 6;
    ZZstdBackReader r[4];
    if (!ZZstdBackInit(&r[0], p, s1) || !ZZstdBackInit(&r[1], p + s1, s2) ||
        !ZZstdBackInit(&r[2], p + s1 + s2, s3) || !ZZstdBackInit(&r[3], p + s1 + s2 + s3, s4))
        return false;
    // The four streams side by side while the shortest has symbols left.
    int64_t i = 0;
    for (; i + 4 <= last; i += 4) {
        for (int32_t k = 0; k < 4; k++)
            if (!ZZstdBackReload(&r[k])) return false;
        for (int32_t j = 0; j < 4; j++)
            for (int32_t k = 0; k < 4; k++)
                out[k * seg + i + j] = DecodeOne(&r[k], t);
    }
    for (int32_t k = 0; k < 4; k++) {
        // The first three streams may hold more symbols than the last. DecodeRun is called even
        // with none left, so each stream gets its final checks.
        int64_t n = (k < 3 ? seg : last) - i;
        if (!DecodeRun(&r[k], t, out + k * seg + i, n) || !ZZstdBackFinished(&r[k])) return false;
    }
    return true;
}
