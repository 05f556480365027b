// One progressive scan: its header checked against the frame and the
// tables in force, then its units (single blocks, or MCUs of a DC scan)
// decoded interval by interval into the coefficient buffers.
#include "ZJpegFrame.h"
#include "ZJpegProgressive.h"
#include "ZJpegUnstuff.h"

#include <cstring>

namespace {

class ScanDecoder {
public:
    ScanDecoder(const ZJpegFrame& f, ZJpegProgressiveState& s, const ZJpegScanHeader& scan)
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
        const ZJpegScanHeader& s = m_scan;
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
    ZJpegProgressiveState& m_state;
    const ZJpegScanHeader& m_scan;
    ZBitStream m_reader;
    int32_t m_eobrun = 0;
    int32_t m_predictor[4] = {};
};

} // namespace

bool ZJpegReadScanHeader(const ZBytes& payload, const ZJpegFrame& f, const ZJpegProgressiveState& s,
                         ZJpegScanHeader* scan) {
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

void ZJpegDecodeScan(const ZJpegFrame& frame, ZJpegProgressiveState& state,
                     const ZJpegScanHeader& scan, const ZJpegIntervals& intervals) {
    ScanDecoder(frame, state, scan).Run(intervals);
}
