// The four kinds of progressive block decoding. A symbol that cannot be
// decoded ends the block quietly; the scan goes on with the next one.
#include "ZJpegProgressive.h"

namespace {

// n bits (0 for n = 0).
inline uint32_t Bits(ZJpegBitReader& reader, int32_t n) {
    return n > 0 ? ZJpegProgressiveBits(reader, n) : 0;
}

inline int16_t Scaled(int32_t value, int32_t al) {
    return int16_t(uint32_t(value) << al);
}

// Bits first..last (within 0..63) set.
inline uint64_t Band(int32_t first, int32_t last) {
    if (first > last) return 0;
    uint64_t upTo = last == 63 ? ~uint64_t(0) : (uint64_t(1) << (last + 1)) - 1;
    return upTo & (~uint64_t(0) << first);
}

// Correction bits for the non-zero coefficients in `mask`, in order, up
// to 32 from one peek (bits past the end read as 0, as one by one).
inline void RefineEach(ZJpegBitReader& reader, int16_t* block, uint64_t mask, int32_t p1) {
    while (mask) {
        uint32_t window = reader.PeekMsb32(), used = 0;
        for (; mask && used < 32; mask &= mask - 1, used++) {
            int16_t* c = &block[__builtin_ctzll(mask)];
            if ((window << used) >> 31 == 0 || (*c & p1) != 0) continue;
            *c = int16_t(*c >= 0 ? *c + p1 : *c - p1);
        }
        reader.Advance(used);
    }
}

} // namespace

void ZJpegDecodeDcFirst(ZJpegBitReader& reader, const ZJpegProgressiveHuffmanTable& dc,
                        int16_t* block, int32_t al, int32_t* predictor) {
    uint32_t size;
    if (!ZJpegProgressiveSymbol(dc, reader, &size) || size > 11) return;
    int32_t diff = ZJpegExtend(Bits(reader, int32_t(size)), int32_t(size));
    *predictor = int32_t(uint32_t(*predictor) + uint32_t(diff));
    block[0] = Scaled(*predictor, al);
}

void ZJpegDecodeDcRefine(ZJpegBitReader& reader, int16_t* block, int32_t al) {
    if (Bits(reader, 1)) block[0] = int16_t(block[0] | (1 << al));
}

void ZJpegDecodeAcFirst(ZJpegBitReader& reader, const ZJpegProgressiveHuffmanTable& ac,
                        int16_t* block, int32_t ss, int32_t se, int32_t al, int32_t* eobrun) {
    if (*eobrun > 0) {
        --*eobrun;
        return;
    }
    for (int32_t k = ss; k <= se;) {
        uint32_t symbol;
        if (!ZJpegProgressiveSymbol(ac, reader, &symbol)) return;
        int32_t r = int32_t(symbol >> 4), s = int32_t(symbol & 15);
        if (s > 0) {
            k += r;
            if (k > se) return;
            block[k] = Scaled(ZJpegExtend(Bits(reader, s), s), al);
            k++;
        } else if (r < 15) {
            *eobrun = (1 << r) - 1 + int32_t(Bits(reader, r));
            return;
        } else {
            k += 16;
        }
    }
}

void ZJpegDecodeAcRefine(ZJpegBitReader& reader, const ZJpegProgressiveHuffmanTable& ac,
                         int16_t* block, int32_t ss, int32_t se, int32_t al, int32_t* eobrun) {
    const int32_t p1 = 1 << al;
    // A correction keeps a coefficient non-zero, so the mask holds through
    // the block but for the new coefficients.
    uint64_t nonZero = ZJpegNonZeroMask(block);
    if (*eobrun > 0) {
        --*eobrun;
        RefineEach(reader, block, nonZero & Band(ss, se), p1);
        return;
    }
    for (int32_t k = ss; k <= se;) {
        uint32_t symbol;
        if (!ZJpegProgressiveSymbol(ac, reader, &symbol)) return;
        int32_t r = int32_t(symbol >> 4), s = int32_t(symbol & 15);
        int32_t value = 0;
        if (s > 0) {
            value = Bits(reader, 1) ? p1 : -p1;
        } else if (r < 15) {
            *eobrun = (1 << r) - 1 + int32_t(Bits(reader, r));
            RefineEach(reader, block, nonZero & Band(k, se), p1);
            return;
        }
        // Correct the non-zero coefficients on the way; the zero reached
        // once the run of r zeros is used up takes the new value.
        uint64_t zeros = ~nonZero & Band(k, se);
        for (; r > 0 && zeros; r--)
            zeros &= zeros - 1;
        int32_t target = zeros ? __builtin_ctzll(zeros) : se + 1;
        RefineEach(reader, block, nonZero & Band(k, target - 1), p1);
        if (target <= se && value) {
            block[target] = int16_t(value);
            nonZero |= uint64_t(1) << target;
        }
        k = target + 1;
    }
}
