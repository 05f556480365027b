// The four kinds of progressive block decoding. A symbol that cannot be
// decoded ends the block quietly; the scan goes on with the next one.
#include "ZJpegProgressive.h"

namespace {

inline int16_t Scaled(int32_t value, int32_t al) {
    return int16_t(uint32_t(value) << al);
}

// One correction bit for a coefficient already non-zero.
inline void Refine(ZBitStream& reader, int16_t* coefficient, int32_t p1) {
    if (!ZJpegReadBits(reader, 1) || (*coefficient & p1) != 0) return;
    *coefficient = int16_t(*coefficient >= 0 ? *coefficient + p1 : *coefficient - p1);
}

void RefineRest(ZBitStream& reader, int16_t* block, int32_t k, int32_t se, int32_t p1) {
    for (; k <= se; k++)
        if (block[k] != 0) Refine(reader, &block[k], p1);
}

} // namespace

void ZJpegDecodeDcFirst(ZBitStream& reader, const ZJpegProgressiveHuffmanTable& dc, int16_t* block,
                        int32_t al, int32_t* predictor) {
    uint32_t size;
    if (!ZJpegDecodeSymbol(dc, reader, &size) || size > 11) return;
    int32_t diff = ZJpegExtend(ZJpegReadBits(reader, int32_t(size)), int32_t(size));
    *predictor = int32_t(uint32_t(*predictor) + uint32_t(diff));
    block[0] = Scaled(*predictor, al);
}

void ZJpegDecodeDcRefine(ZBitStream& reader, int16_t* block, int32_t al) {
    if (ZJpegReadBits(reader, 1)) block[0] = int16_t(block[0] | (1 << al));
}

void ZJpegDecodeAcFirst(ZBitStream& reader, const ZJpegProgressiveHuffmanTable& ac, int16_t* block,
                        int32_t ss, int32_t se, int32_t al, int32_t* eobrun) {
    if (*eobrun > 0) {
        --*eobrun;
        return;
    }
    for (int32_t k = ss; k <= se;) {
        uint32_t symbol;
        if (!ZJpegDecodeSymbol(ac, reader, &symbol)) return;
        int32_t r = int32_t(symbol >> 4), s = int32_t(symbol & 15);
        if (s > 0) {
            k += r;
            if (k > se) return;
            block[k] = Scaled(ZJpegExtend(ZJpegReadBits(reader, s), s), al);
            k++;
        } else if (r < 15) {
            *eobrun = (1 << r) - 1 + int32_t(ZJpegReadBits(reader, r));
            return;
        } else {
            k += 16;
        }
    }
}

void ZJpegDecodeAcRefine(ZBitStream& reader, const ZJpegProgressiveHuffmanTable& ac, int16_t* block,
                         int32_t ss, int32_t se, int32_t al, int32_t* eobrun) {
    const int32_t p1 = 1 << al;
    if (*eobrun > 0) {
        --*eobrun;
        RefineRest(reader, block, ss, se, p1);
        return;
    }
    for (int32_t k = ss; k <= se;) {
        uint32_t symbol;
        if (!ZJpegDecodeSymbol(ac, reader, &symbol)) return;
        int32_t r = int32_t(symbol >> 4), s = int32_t(symbol & 15);
        int32_t value = 0;
        if (s > 0) {
            value = ZJpegReadBits(reader, 1) ? p1 : -p1;
        } else if (r < 15) {
            *eobrun = (1 << r) - 1 + int32_t(ZJpegReadBits(reader, r));
            RefineRest(reader, block, k, se, p1);
            return;
        }
        // Correct the non-zero coefficients on the way; the zero reached
        // once the run is used up takes the new value.
        for (; k <= se; k++) {
            if (block[k] != 0) {
                Refine(reader, &block[k], p1);
            } else if (r-- == 0) {
                if (value) block[k] = int16_t(value);
                k++;
                break;
            }
        }
    }
}
