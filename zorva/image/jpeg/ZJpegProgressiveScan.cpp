// One progressive scan: its header checked against the frame and the
// tables in force, then its units (single blocks, or MCUs of a DC scan)
// decoded interval by interval into the coefficient buffers.
#include "ZJpegFrame.h"
#include "ZJpegProgressive.h"
#include "ZJpegUnstuff.h"

#include <cstring>

namespace {

// Decodes one scan in a single Run call. Run cuts the units into restart intervals and hands each
// to DecodeBlocks or DecodeMcus, which share the reader, the end-of-band run and the predictors.
// Frame, state and scan are held by reference and must outlive the object.
class ScanDecoder {
public:
    ScanDecoder(const ZJpegFrame& f, ZJpegProgressiveState& s, const ZJpegScanHeader& scan)
        : m_frame(f), m_state(s), m_scan(scan) {
        const ZJpegComponent& k = f.comp[scan.comp[0]];
        // Blocks per row of the component's own picture area.
        int32_t w = (f.width * k.h + f.hmax - 1) / f.hmax;
        // Only single-component scans use this. It can be less than blocksPerRow: at width 17 with
        // h = hmax = 2 it is 3, while two MCUs hold 4 blocks.
        m_perRow = (w + 7) / 8;
    }

    void Run(const ZJpegIntervals& intervals) {
        const uint8_t* data = intervals.data.Data();
        int32_t units = UnitCount();
        int32_t restart = m_state.restartInterval;
        for (int32_t u = 0, interval = 0; u < units; interval++) {
            uint32_t begin, end;
            intervals.Range(interval, &begin, &end);
            m_reader.Start(data + begin, data + end);
            // Neither an end-of-band run nor a DC prediction carries over a restart, so damage in
            // one interval does not shift the values of the next.
            m_eobrun = 0;
            memset(m_predictor, 0, sizeof m_predictor);
            // A restart interval of 0 puts all units in one interval; otherwise the last may be
            // short: 10 units at 4 each give 4, 4, 2.
            int32_t n = restart > 0 && restart < units - u ? restart : units - u;
            if (m_scan.count == 1)
                DecodeBlocks(u, n);
            else
                DecodeMcus(u, n);
            u += n;
        }
    }

private:
    int32_t UnitCount() const {
        // A scan over several components covers whole MCUs, padding blocks included; a
        // single-component scan stops at the component's own picture area.
        if (m_scan.count > 1) return m_frame.mcuCols * m_frame.mcuRows;
        const ZJpegComponent& k = m_frame.comp[m_scan.comp[0]];
        int32_t h = (m_frame.height * k.v + m_frame.vmax - 1) / m_frame.vmax;
        return m_perRow * ((h + 7) / 8);
    }

    // Before each unit: at the end of the data with no end-of-band run
    // left, the rest of the interval keeps its coefficients.
    bool Exhausted() const { return m_reader.AtEnd() && m_eobrun == 0; }

    // Units [first, first + n) of a single-component scan: its blocks in
    // the component's raster order, one kind of decoding for all.
    void DecodeBlocks(int32_t first, int32_t n) {
        const ZJpegScanHeader& s = m_scan;
        int32_t c = s.comp[0], stride = m_frame.comp[c].blocksPerRow;
        // An interval may begin in the middle of a row: with 3 blocks per row, unit 7 is column 1
        // of row 2.
        int32_t column = first % m_perRow, row = first / m_perRow;
        int16_t* rowStart = m_state.coefficients[c] + int64_t(row) * stride * 64;
        for (int32_t i = 0; i < n; i++) {
            if (Exhausted()) return;
            int16_t* block = rowStart + int64_t(column) * 64;
            // The header check guarantees that ss = 0 means a DC-only scan; ah = 0 marks the first
            // pass over these bits, any other value a refinement.
            if (s.ss == 0 && s.ah == 0)
                ZJpegDecodeDcFirst(m_reader, m_state.dc[s.td[0]], block, s.al, &m_predictor[0]);
            else if (s.ss == 0)
                ZJpegDecodeDcRefine(m_reader, block, s.al);
            else if (s.ah == 0)
                ZJpegDecodeAcFirst(m_reader, m_state.ac[s.ta[0]], block, s.ss, s.se, s.al,
                                   &m_eobrun);
            else
                ZJpegDecodeAcRefine(m_reader, m_state.ac[s.ta[0]], block, s.ss, s.se, s.al,
                                    &m_eobrun);
            // Wraps at the picture width but advances by the buffer's stride, which steps over the
            // padding blocks at the end of the row.
            if (++column == m_perRow) {
                column = 0;
                rowStart += int64_t(stride) * 64;
            }
        }
    }

    // Units [first, first + n) of a DC scan over several components: MCUs.
    void DecodeMcus(int32_t first, int32_t n) {
        for (int32_t u = first; u < first + n; u++) {
            if (Exhausted()) return;
            int32_t mx = u % m_frame.mcuCols, my = u / m_frame.mcuCols;
            for (int32_t i = 0; i < m_scan.count; i++) {
                int32_t c = m_scan.comp[i];
                const ZJpegComponent& k = m_frame.comp[c];
                for (int32_t by = 0; by < k.v; by++)
                    for (int32_t bx = 0; bx < k.h; bx++) {
                        // With v = h = 2 and 8 blocks per row, MCU column 3 of MCU row 1 has its
                        // lower left block at (2 + 1) * 8 + 6 = 30.
                        int64_t index = int64_t(my * k.v + by) * k.blocksPerRow + mx * k.h + bx;
                        int16_t* block = m_state.coefficients[c] + index * 64;
                        // No AC case is needed, as the header check refuses AC scans over several
                        // components. Predictors go by position in the scan, not by frame
                        // component.
                        if (m_scan.ah == 0)
                            ZJpegDecodeDcFirst(m_reader, m_state.dc[m_scan.td[i]], block, m_scan.al,
                                               &m_predictor[i]);
                        else
                            ZJpegDecodeDcRefine(m_reader, block, m_scan.al);
                    }
            }
        }
    }

    const ZJpegFrame& m_frame;
    ZJpegProgressiveState& m_state;
    const ZJpegScanHeader& m_scan;
    ZJpegBitReader m_reader;
    int32_t m_perRow;
    // Blocks still covered by the current end-of-band run; the AC decoders set it and count it
    // down.
    int32_t m_eobrun = 0;
    int32_t m_predictor[4] = {};
};

} // namespace

// Checks everything the block decoders later use as an index or shift without testing it again. On
// false, scan may be partly filled.
bool ZJpegReadScanHeader(const ZBytes& payload, const ZJpegFrame& f, const ZJpegProgressiveState& s,
                         ZJpegScanHeader* scan) {
    const uint8_t* p = payload.Data();
    int32_t size = payload.Size();
    if (size < 1) return false;
    int32_t ns = p[0];
    // One count byte, two bytes per component and three closing bytes: 10 for three components.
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
    // DC and AC coefficients never share a scan, and an AC scan has exactly one component.
    if (scan->ss == 0 ? scan->se != 0 : ns != 1) return false;
    // Keeps 1 << al within a 16-bit coefficient: at most 8192.
    if (scan->ah > 13 || scan->al > 13) return false;
    for (int32_t i = 0; i < ns; i++) {
        // Segments are walked in file order, so a table must have been built before the scan that
        // names it.
        if (scan->ss == 0 && !s.dc[scan->td[i]].valid) return false;
        if (scan->se > 0 && !s.ac[scan->ta[i]].valid) return false;
    }
    return true;
}

// Expects a header accepted by ZJpegReadScanHeader and allocated coefficient buffers; results
// build on those of earlier scans.
void ZJpegDecodeScan(const ZJpegFrame& frame, ZJpegProgressiveState& state,
                     const ZJpegScanHeader& scan, const ZJpegIntervals& intervals) {
    ScanDecoder(frame, state, scan).Run(intervals);
}
