// Progressive (SOF2) decoding: every scan adds to per-component coefficient
// buffers; once all segments have been walked the coefficients are
// dequantised, transformed and converted, one MCU row at a time. Damaged
// entropy data leaves the blocks with what was decoded so far.
#include "ZAlloc.h"
#include "ZJpegColourOut.h"
#include "ZJpegFile.h"
#include "ZJpegFrame.h"
#include "ZJpegIdct.h"
#include "ZJpegProgressive.h"
#include "ZJpegSegments.h"
#include "ZJpegUnstuff.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr int32_t kMaxScans = 512;
constexpr int64_t kMaxCoefficientBytes = 0x40000000;

// Owns the decode state and every coefficient buffer.
struct StateHolder {
    ZJpegProgressiveState* s =
        static_cast<ZJpegProgressiveState*>(ZCalloc(1, sizeof(ZJpegProgressiveState)));
    ~StateHolder() {
        if (!s) return;
        for (int16_t* c : s->coefficients)
            ZFree(c);
        ZFree(s);
    }
};

bool AllocateCoefficients(const ZJpegFrame& f, ZJpegProgressiveState* s) {
    for (int32_t c = 0; c < f.count; c++) {
        int64_t bytes = int64_t(f.comp[c].blocksPerRow) * f.comp[c].blockRows * 128;
        if (bytes > kMaxCoefficientBytes) return false;
        s->coefficients[c] = static_cast<int16_t*>(ZCalloc(1, uint64_t(bytes)));
        if (!s->coefficients[c]) return false;
    }
    return true;
}

bool ReadHuffmanSegment(const ZBytes& payload, ZJpegProgressiveState* s) {
    int32_t at = 0, got;
    ZJpegDhtTable d;
    while ((got = ZJpegNextDhtTable(payload, &at, &d)) == 1) {
        ZJpegProgressiveHuffmanTable* t = d.tableClass == 0 ? &s->dc[d.id] : &s->ac[d.id];
        t->tableClass = d.tableClass == 0 ? 0 : 1;
        ZJpegBuildProgressiveHuffmanTable(t, d.id, d.counts, 16, d.symbols, d.symbolCount);
    }
    return got == 0;
}

// One SOS segment; false on a structural error.
bool DecodeScanSegment(const ZJpegSegment& sos, const ZJpegFrame& f, ZJpegProgressiveState* s) {
    ZJpegScanHeader scan;
    if (!ZJpegReadScanHeader(sos.payload, f, *s, &scan)) return false;
    if (sos.scan.Size() == 0) return true;
    ZJpegIntervals intervals;
    if (ZJpegUnstuffScan(sos.scan.Data(), sos.scan.Size(), &intervals) == 0) return false;
    ZJpegDecodeScan(f, *s, scan, intervals);
    return true;
}

bool WalkSegments(const ZJpegFile& file, const ZJpegFrame& f, ZJpegProgressiveState* s) {
    int32_t scans = 0;
    for (int32_t i = 0; i < file.SegmentCount(); i++) {
        const ZJpegSegment& seg = file.Segment(i);
        bool ok = true;
        if (seg.marker == kZJpegDqt)
            ok = ZJpegReadQuantSegment(seg.payload, &s->quant);
        else if (seg.marker == kZJpegDht)
            ok = ReadHuffmanSegment(seg.payload, s);
        else if (seg.marker == kZJpegDri && seg.payload.Size() >= 2)
            s->restartInterval = ZJpegRestartInterval(seg.payload);
        else if (seg.marker == kZJpegSos)
            ok = ++scans <= kMaxScans && DecodeScanSegment(seg, f, s);
        if (!ok) return false;
    }
    return scans > 0;
}

// Dequantised (the low 16 bits of each product, as 16-bit lanes multiply)
// into natural order, transformed, written to the strip. A block without AC
// coefficients gives the value the transform would.
void BlockToPlane(const int16_t* zigzag, const int16_t* q, uint8_t* out, int32_t stride) {
    alignas(16) int16_t product[64];
    __m128i ac = _mm_setzero_si128();
    for (int32_t i = 0; i < 64; i += 8) {
        __m128i v = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zigzag + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i)));
        _mm_store_si128(reinterpret_cast<__m128i*>(product + i), v);
        ac = _mm_or_si128(ac, i == 0 ? _mm_srli_si128(v, 2) : v);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) != 0xFFFF) {
        // Only the non-zero products move to their natural places.
        alignas(16) int16_t block[64] = {};
        for (uint64_t mask = ZJpegNonZeroMask(product); mask; mask &= mask - 1) {
            int32_t k = __builtin_ctzll(mask);
            block[kZJpegZigzag[k]] = product[k];
        }
        ZJpegIdct8x8ToBytes(block, out, stride);
        return;
    }
    int32_t v = ((product[0] + 4) >> 3) + 128;
    uint8_t flat = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    for (int32_t row = 0; row < 8; row++)
        memset(out + int64_t(row) * stride, flat, 8);
}

// MCU row by MCU row: the blocks into the strips, then the strips to RGBA
// while they are in cache.
void CoefficientsToRgba(ZJpegFrame& f, const ZJpegProgressiveState& s, ZJpegColourModel model,
                        ZJpegRowPath path, uint8_t* rgba) {
    for (int32_t my = 0; my < f.mcuRows; my++) {
        for (int32_t c = 0; c < f.count; c++) {
            const ZJpegComponent& k = f.comp[c];
            alignas(16) int16_t q[64];
            for (int32_t i = 0; i < 64; i++)
                q[i] = int16_t(s.quant.q[k.tq][i]);
            int32_t stride = f.PlaneStride(c);
            for (int32_t by = 0; by < k.v; by++) {
                int64_t first = (int64_t(my) * k.v + by) * k.blocksPerRow;
                const int16_t* coefficients = s.coefficients[c] + first * 64;
                uint8_t* row = k.plane + int64_t(by) * 8 * stride;
                for (int32_t bx = 0; bx < k.blocksPerRow; bx++, coefficients += 64)
                    BlockToPlane(coefficients, q, row + bx * 8, stride);
            }
        }
        ZJpegMcuRowToRgba(f, model, path, my, rgba);
    }
}

} // namespace

bool ZJpegFile::DecodeProgressive(ZBytes* rgba) const {
    if (!rgba) return false;
    ZJpegFrame frame;
    if (!ZJpegReadFrame(*this, &frame) || frame.count == 4) return false;
    StateHolder state;
    if (!state.s || !AllocateCoefficients(frame, state.s)) return false;
    if (!WalkSegments(*this, frame, state.s)) return false;
    for (int32_t c = 0; c < frame.count; c++)
        if (!state.s->quant.defined[frame.comp[c].tq]) return false;
    // Every block of every strip is written below.
    if (!frame.AllocatePlanes()) return false;
    ZBytes out;
    if (!ZJpegAllocateRgba(frame, &out)) return false;
    CoefficientsToRgba(frame, *state.s, ZJpegColourModelOf(*this, frame),
                       ZJpegProgressiveRowPath(frame), out.WritableData());
    *rgba = static_cast<ZBytes&&>(out);
    return true;
}
