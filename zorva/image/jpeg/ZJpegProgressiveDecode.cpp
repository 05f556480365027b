// Progressive (SOF2) decoding: every scan adds to per-component coefficient
// buffers; once all segments have been walked the coefficients are
// dequantised, transformed and converted. Damaged entropy data leaves the
// blocks with what was decoded so far.
#include "ZAlloc.h"
#include "ZJpegColourOut.h"
#include "ZJpegFile.h"
#include "ZJpegFrame.h"
#include "ZJpegIdct.h"
#include "ZJpegProgressive.h"
#include "ZJpegSegments.h"
#include "ZJpegTables.h"
#include "ZJpegUnstuff.h"

#include <cstring>

namespace {

constexpr int32_t kMaxScans = 512;
constexpr int64_t kMaxCoefficientBytes = 0x40000000;

struct State {
    ZJpegQuantTables quant;
    ZJpegProgressiveHuffmanTable dc[4], ac[4];
    int16_t* coefficients[4];
    int32_t restartInterval;
};

// Owns the decode state and every coefficient buffer.
struct StateHolder {
    State* s = static_cast<State*>(ZCalloc(1, sizeof(State)));
    ~StateHolder() {
        if (!s) return;
        for (int16_t* c : s->coefficients)
            ZFree(c);
        ZFree(s);
    }
};

struct Scan {
    int32_t count;
    int32_t comp[4]; // frame component index
    uint8_t td[4], ta[4];
    int32_t ss, se, ah, al;
};

bool AllocateCoefficients(const ZJpegFrame& f, State* s) {
    for (int32_t c = 0; c < f.count; c++) {
        int64_t bytes = int64_t(f.comp[c].blocksPerRow) * f.comp[c].blockRows * 128;
        if (bytes > kMaxCoefficientBytes) return false;
        s->coefficients[c] = static_cast<int16_t*>(ZCalloc(1, uint64_t(bytes)));
        if (!s->coefficients[c]) return false;
    }
    return true;
}

bool ReadHuffmanSegment(const ZBytes& payload, State* s) {
    int32_t at = 0, got;
    ZJpegDhtTable d;
    while ((got = ZJpegNextDhtTable(payload, &at, &d)) == 1) {
        ZJpegProgressiveHuffmanTable* t = d.tableClass == 0 ? &s->dc[d.id] : &s->ac[d.id];
        t->tableClass = d.tableClass == 0 ? 0 : 1;
        ZJpegBuildProgressiveHuffmanTable(t, d.id, d.counts, 16, d.symbols, d.symbolCount);
    }
    return got == 0;
}

bool ReadScanHeader(const ZBytes& payload, const ZJpegFrame& f, const State& s, Scan* scan) {
    const uint8_t* p = payload.Data();
    int32_t size = payload.Size();
    if (size < 1) return false;
    int32_t ns = p[0];
    if (ns < 1 || ns > f.count || size < 2 * ns + 4) return false;
    scan->count = ns;
    for (int32_t i = 0; i < ns; i++) {
        int32_t index = -1;
        for (int32_t c = 0; c < f.count && index < 0; c++)
            if (f.comp[c].id == p[1 + 2 * i]) index = c;
        scan->comp[i] = index;
        scan->td[i] = p[2 + 2 * i] >> 4;
        scan->ta[i] = p[2 + 2 * i] & 15;
        if (index < 0 || scan->td[i] > 3 || scan->ta[i] > 3) return false;
    }
    scan->ss = p[1 + 2 * ns];
    scan->se = p[2 + 2 * ns];
    scan->ah = p[3 + 2 * ns] >> 4;
    scan->al = p[3 + 2 * ns] & 15;
    if (scan->ss > 63 || scan->se > 63 || scan->ss > scan->se) return false;
    if (scan->ss == 0 ? scan->se != 0 : ns != 1) return false;
    if (scan->ah > 13 || scan->al > 13) return false;
    for (int32_t i = 0; i < ns; i++) {
        if (scan->ss == 0 && !s.dc[scan->td[i]].valid) return false;
        if (scan->se > 0 && !s.ac[scan->ta[i]].valid) return false;
    }
    return true;
}

class ScanDecoder {
public:
    ScanDecoder(const ZJpegFrame& f, State& s, const Scan& scan)
        : m_frame(f), m_state(s), m_scan(scan) {}

    void Run(const ZJpegIntervals& intervals) {
        m_reader.Init(intervals.data);
        m_reader.SetMode(0);
        int32_t units = UnitCount();
        int32_t restart = m_state.restartInterval;
        for (int32_t u = 0, interval = 0; u < units; interval++) {
            uint32_t begin, end;
            intervals.Range(interval, &begin, &end);
            m_reader.SetPosition(uint64_t(begin) * 8);
            m_reader.SetEnd(uint64_t(end) * 8);
            m_eobrun = 0;
            memset(m_predictor, 0, sizeof m_predictor);
            int32_t n = restart > 0 && restart < units - u ? restart : units - u;
            for (int32_t i = 0; i < n; i++, u++) {
                if (m_reader.AtEnd() && m_eobrun == 0) {
                    u += n - i;
                    break;
                }
                DecodeUnit(u);
            }
        }
    }

private:
    // Blocks per row and rows of the component's own picture area.
    void SingleGrid(int32_t* perRow, int32_t* rows) const {
        const ZJpegComponent& k = m_frame.comp[m_scan.comp[0]];
        int32_t w = (m_frame.width * k.h + m_frame.hmax - 1) / m_frame.hmax;
        int32_t h = (m_frame.height * k.v + m_frame.vmax - 1) / m_frame.vmax;
        *perRow = (w + 7) / 8;
        *rows = (h + 7) / 8;
    }

    int32_t UnitCount() const {
        if (m_scan.count > 1) return m_frame.mcuCols * m_frame.mcuRows;
        int32_t perRow, rows;
        SingleGrid(&perRow, &rows);
        return perRow * rows;
    }

    int16_t* Block(int32_t c, int32_t column, int32_t row) const {
        int64_t index = int64_t(row) * m_frame.comp[c].blocksPerRow + column;
        return m_state.coefficients[c] + index * 64;
    }

    void DecodeUnit(int32_t u) {
        if (m_scan.count == 1) {
            int32_t perRow, rows;
            SingleGrid(&perRow, &rows);
            DecodeBlock(0, Block(m_scan.comp[0], u % perRow, u / perRow));
            return;
        }
        int32_t mx = u % m_frame.mcuCols, my = u / m_frame.mcuCols;
        for (int32_t i = 0; i < m_scan.count; i++) {
            const ZJpegComponent& k = m_frame.comp[m_scan.comp[i]];
            for (int32_t by = 0; by < k.v; by++)
                for (int32_t bx = 0; bx < k.h; bx++)
                    DecodeBlock(i, Block(m_scan.comp[i], mx * k.h + bx, my * k.v + by));
        }
    }

    void DecodeBlock(int32_t i, int16_t* block) {
        const Scan& s = m_scan;
        if (s.ss == 0 && s.ah == 0)
            ZJpegDecodeDcFirst(m_reader, m_state.dc[s.td[i]], block, s.al, &m_predictor[i]);
        else if (s.ss == 0)
            ZJpegDecodeDcRefine(m_reader, block, s.al);
        else if (s.ah == 0)
            ZJpegDecodeAcFirst(m_reader, m_state.ac[s.ta[i]], block, s.ss, s.se, s.al, &m_eobrun);
        else
            ZJpegDecodeAcRefine(m_reader, m_state.ac[s.ta[i]], block, s.ss, s.se, s.al, &m_eobrun);
    }

    const ZJpegFrame& m_frame;
    State& m_state;
    const Scan& m_scan;
    ZBitStream m_reader;
    int32_t m_eobrun = 0;
    int32_t m_predictor[4] = {};
};

// One SOS segment; false on a structural error.
bool DecodeScanSegment(const ZJpegSegment& sos, const ZJpegFrame& f, State* s) {
    Scan scan;
    if (!ReadScanHeader(sos.payload, f, *s, &scan)) return false;
    if (sos.scan.Size() == 0) return true;
    ZJpegIntervals intervals;
    if (ZJpegUnstuffScan(sos.scan.Data(), sos.scan.Size(), &intervals) == 0) return false;
    ScanDecoder(f, *s, scan).Run(intervals);
    return true;
}

bool WalkSegments(const ZJpegFile& file, const ZJpegFrame& f, State* s) {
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

// Dequantised into natural order, transformed, written to the plane. A
// block without AC coefficients gives the value the transform would.
void BlockToPlane(const int16_t* zigzag, const int32_t* q, uint8_t* out, int32_t stride) {
    alignas(16) int16_t block[64];
    bool anyAc = false;
    for (int32_t k = 0; k < 64; k++) {
        int16_t v = int16_t(uint32_t(zigzag[k]) * uint32_t(q[k]));
        block[kZJpegZigzag[k]] = v;
        anyAc = anyAc || (k > 0 && v != 0);
    }
    if (anyAc) {
        ZJpegIdct8x8ToBytes(block, out, stride);
        return;
    }
    int32_t v = ((block[0] + 4) >> 3) + 128;
    uint8_t flat = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    for (int32_t row = 0; row < 8; row++)
        memset(out + int64_t(row) * stride, flat, 8);
}

void CoefficientsToPlanes(ZJpegFrame& f, const State& s) {
    for (int32_t c = 0; c < f.count; c++) {
        const ZJpegComponent& k = f.comp[c];
        const int32_t* q = s.quant.q[k.tq];
        int32_t stride = f.PlaneStride(c);
        const int16_t* coefficients = s.coefficients[c];
        for (int32_t by = 0; by < k.blockRows; by++) {
            uint8_t* row = k.plane + int64_t(by) * 8 * stride;
            for (int32_t bx = 0; bx < k.blocksPerRow; bx++, coefficients += 64)
                BlockToPlane(coefficients, q, row + bx * 8, stride);
        }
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
    // Every block of every plane is written below.
    if (!frame.AllocatePlanes(-1)) return false;
    CoefficientsToPlanes(frame, *state.s);
    return ZJpegPlanesToRgba(frame, ZJpegColourModelOf(*this, frame),
                             ZJpegProgressiveRowPath(frame), rgba);
}
