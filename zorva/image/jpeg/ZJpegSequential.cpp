// Sequential (SOF0, SOF1) Huffman decoding: one scan with every component,
// MCUs in raster order, restart intervals from the unstuffed scan, each MCU
// row converted to RGBA as soon as it is decoded. Damaged entropy data stops
// decoding; what was not decoded stays mid-grey.
#include "ZAlloc.h"
#include "ZJpegColourOut.h"
#include "ZJpegFile.h"
#include "ZJpegFrame.h"
#include "ZJpegHuffman.h"
#include "ZJpegIdct.h"
#include "ZJpegSegments.h"
#include "ZJpegTables.h"
#include "ZJpegUnstuff.h"

#include <climits>
#include <cstring>

namespace {

struct Tables {
    ZJpegQuantTables quant;
    ZJpegHuffmanTable dc[4], ac[4];
    ZJpegFastAc fastAc[4];
};

// Frees the tables on every path.
struct TablesHolder {
    Tables* t = static_cast<Tables*>(ZCalloc(1, sizeof(Tables)));
    ~TablesHolder() { ZFree(t); }
};

bool ReadHuffmanTables(const ZJpegFile& file, Tables* t) {
    for (int32_t i = 0; i < file.SegmentCount(); i++) {
        const ZJpegSegment& s = file.Segment(i);
        if (s.marker != kZJpegDht) continue;
        int32_t at = 0, got;
        ZJpegDhtTable d;
        while ((got = ZJpegNextDhtTable(s.payload, &at, &d)) == 1) {
            ZJpegHuffmanTable* slot = d.tableClass == 0 ? &t->dc[d.id] : &t->ac[d.id];
            ZJpegBuildHuffmanTable(slot, d.counts, d.symbols, d.symbolCount);
        }
        if (got < 0) return false;
    }
    return true;
}

int32_t FirstRestartInterval(const ZJpegFile& file) {
    const ZJpegSegment* dri = file.FindSegment(kZJpegDri);
    return dri ? ZJpegRestartInterval(dri->payload) : 0;
}

// Td and Ta of every component from the first scan header, then the check
// that every table a component uses is there.
bool ReadScanHeader(const ZJpegFile& file, ZJpegFrame* f, const Tables& t) {
    const ZJpegSegment* sos = file.FindSegment(kZJpegSos);
    if (!sos) return false;
    const uint8_t* p = sos->payload.Data();
    int32_t size = sos->payload.Size();
    if (size < 1 || p[0] != f->count || size < 2 * f->count + 4) return false;
    for (int32_t i = 0; i < f->count; i++) {
        uint8_t id = p[1 + 2 * i], tables = p[2 + 2 * i];
        for (int32_t c = 0; c < f->count; c++) {
            if (f->comp[c].id != id) continue;
            f->comp[c].td = tables >> 4;
            f->comp[c].ta = tables & 15;
            break;
        }
    }
    for (int32_t c = 0; c < f->count; c++) {
        const ZJpegComponent& k = f->comp[c];
        if (!t.quant.defined[k.tq] || k.td > 3 || k.ta > 3) return false;
        if (!t.dc[k.td].valid || !t.ac[k.ta].valid) return false;
    }
    return true;
}

inline uint8_t Clamp(int64_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

struct BlockContext {
    const ZJpegHuffmanTable* dc;
    const ZJpegHuffmanTable* ac;
    const ZJpegFastAc* fastAc;
    const int32_t* q;
    int32_t predictor;
};

// The DC difference, each read topping up and checking the reader: the way
// near the end of an interval's data.
bool CarefulDc(ZJpegBitReader& reader, const BlockContext& c, int32_t* diff) {
    uint32_t s, value;
    if (!reader.Decode(*c.dc, &s) || s > 11) return false;
    *diff = 0;
    if (s) {
        if (!reader.Read(int32_t(s), &value)) return false;
        *diff = ZJpegExtendValue(value, int32_t(s));
    }
    return true;
}

// The AC coefficients from index k on, the careful way.
bool CarefulAc(ZJpegBitReader& reader, const BlockContext& c, int16_t* block, int32_t k,
               bool* anyAc) {
    while (k < 64) {
        // One top-up covers the longest code and its value bits.
        reader.RefillForValue();
        uint32_t symbol, value;
        if (!reader.DecodeHeld(*c.ac, &symbol)) return false;
        int32_t run = int32_t(symbol >> 4), size = int32_t(symbol & 15);
        if (size == 0) {
            if (run != 15) break;
            k += 16;
            continue;
        }
        k += run;
        if (!reader.ReadHeld(size, &value)) return false;
        if (k > 63) break;
        int32_t v = ZJpegExtendValue(value, size);
        block[kZJpegZigzag[k]] = int16_t(uint32_t(v) * uint32_t(c.q[k]));
        *anyAc = true;
        k++;
    }
    return true;
}

// A symbol when at least 16 bits are held.
inline bool WideSymbol(ZJpegBitReader& reader, const ZJpegHuffmanTable& table, uint32_t* symbol) {
    uint32_t entry = table.lookup[reader.bits >> 54];
    if (!entry) return reader.DecodeLong(table, symbol);
    int32_t length = int32_t(entry >> 8);
    reader.bits <<= length;
    reader.held -= length;
    *symbol = entry & 255;
    return true;
}

// Value bits when enough are held.
inline int32_t WideValue(ZJpegBitReader& reader, int32_t size) {
    uint32_t value = uint32_t(reader.bits >> (64 - size));
    reader.bits <<= size;
    reader.held -= size;
    return ZJpegExtendValue(value, size);
}

// The block's coefficients while at least 32 bits (a symbol and its value)
// can be held, the reader's state in registers on the way; small AC
// coefficients take one lookup. Returns the index from which the careful
// way goes on (0: even the DC needs it; 64: the block is done), -1 on a
// decode error.
inline int32_t WideCoefficients(ZJpegBitReader& reader, BlockContext& c, int16_t* block,
                                bool* anyAc) {
    ZJpegBitReader r = reader;
    if (r.held < 32 && !r.RefillWord()) return 0;
    uint32_t s;
    if (!WideSymbol(r, *c.dc, &s) || s > 11) return -1;
    int32_t diff = s ? WideValue(r, int32_t(s)) : 0;
    c.predictor = int32_t(uint32_t(c.predictor) + uint32_t(diff));
    block[0] = int16_t(uint32_t(c.predictor) * uint32_t(c.q[0]));
    const int32_t* fastAc = c.fastAc->entry;
    bool stored = false;
    int32_t k = 1;
    while (k < 64) {
        if (r.held < 32 && !r.RefillWord()) break;
        int32_t fast = fastAc[r.bits >> 54];
        if (fast) {
            int32_t used = fast & 31;
            r.bits <<= used;
            r.held -= used;
            k += fast >> 8 & 15;
            if (k > 63) break;
            block[kZJpegZigzag[k]] = int16_t(uint32_t(fast >> 16) * uint32_t(c.q[k]));
            stored = true;
            k++;
            continue;
        }
        uint32_t symbol;
        if (!WideSymbol(r, *c.ac, &symbol)) return -1;
        int32_t run = int32_t(symbol >> 4), size = int32_t(symbol & 15);
        if (size == 0) {
            if (run != 15) {
                k = 64;
                break;
            }
            k += 16;
            continue;
        }
        k += run;
        int32_t v = WideValue(r, size);
        if (k > 63) break;
        block[kZJpegZigzag[k]] = int16_t(uint32_t(v) * uint32_t(c.q[k]));
        stored = true;
        k++;
    }
    reader = r;
    *anyAc = stored;
    return k > 64 ? 64 : k;
}

// One block into the plane at `out`; false on a decode error.
bool DecodeBlock(ZJpegBitReader& reader, BlockContext& c, uint8_t* out, int32_t stride) {
    alignas(16) int16_t block[64] = {};
    bool anyAc = false;
    int32_t k = WideCoefficients(reader, c, block, &anyAc);
    if (k < 0) return false;
    if (k == 0) {
        int32_t diff;
        if (!CarefulDc(reader, c, &diff)) return false;
        c.predictor = int32_t(uint32_t(c.predictor) + uint32_t(diff));
        block[0] = int16_t(uint32_t(c.predictor) * uint32_t(c.q[0]));
        k = 1;
    }
    if (k < 64 && !CarefulAc(reader, c, block, k, &anyAc)) return false;
    if (anyAc) {
        ZJpegIdct8x8ToBytes(block, out, stride);
        return true;
    }
    int32_t dc = int32_t(uint32_t(c.predictor) * uint32_t(c.q[0]));
    uint8_t flat = Clamp(((int64_t(dc) + 4) >> 3) + 128);
    for (int32_t row = 0; row < 8; row++)
        memset(out + int64_t(row) * stride, flat, 8);
    return true;
}

class McuDecoder {
public:
    McuDecoder(ZJpegFrame& frame, const Tables& tables) : m_frame(frame) {
        for (int32_t c = 0; c < frame.count; c++) {
            const ZJpegComponent& k = frame.comp[c];
            m_block[c] = {&tables.dc[k.td], &tables.ac[k.ta], &tables.fastAc[k.ta],
                          tables.quant.q[k.tq], 0};
        }
    }

    void Restart(const uint8_t* begin, const uint8_t* end) {
        m_reader.Start(begin, end);
        for (int32_t c = 0; c < m_frame.count; c++)
            m_block[c].predictor = 0;
    }

    // MCU column mx of the current MCU row into the strips; false on a
    // decode error, with the number of blocks decoded before it in *done.
    bool Decode(int32_t mx, int32_t* done) {
        int32_t block = 0;
        for (int32_t c = 0; c < m_frame.count; c++) {
            const ZJpegComponent& k = m_frame.comp[c];
            int32_t stride = m_frame.PlaneStride(c);
            for (int32_t by = 0; by < k.v; by++) {
                uint8_t* row = k.plane + int64_t(by * 8) * stride;
                for (int32_t bx = 0; bx < k.h; bx++, block++)
                    if (!DecodeBlock(m_reader, m_block[c], row + (mx * k.h + bx) * 8, stride)) {
                        *done = block;
                        return false;
                    }
            }
        }
        return true;
    }

private:
    ZJpegFrame& m_frame;
    ZJpegBitReader m_reader;
    BlockContext m_block[4];
};

// Where the MCU rows go once decoded.
struct RowOut {
    ZJpegColourModel model;
    ZJpegRowPath path;
    uint8_t* rgba;
};

// MCU row by MCU row into the strips, each converted while it is in cache.
// After a decode error the blocks not decoded are mid-grey.
void DecodeScan(const ZJpegFile& file, ZJpegFrame& frame, const Tables& tables,
                const ZJpegIntervals& intervals, const RowOut& out) {
    int32_t restart = FirstRestartInterval(file);
    McuDecoder decoder(frame, tables);
    const uint8_t* data = intervals.data.Data();
    int32_t interval = 0, left = 0;
    bool failed = false;
    for (int32_t my = 0; my < frame.mcuRows; my++) {
        int32_t grey = failed ? 0 : frame.mcuCols, done = 0;
        for (int32_t mx = 0; !failed && mx < frame.mcuCols; mx++) {
            if (left == 0) {
                uint32_t begin, end;
                intervals.Range(interval++, &begin, &end);
                decoder.Restart(data + begin, data + end);
                left = restart > 0 ? restart : INT32_MAX;
            }
            left--;
            if (!decoder.Decode(mx, &done)) {
                failed = true;
                grey = mx;
            }
        }
        if (grey < frame.mcuCols) frame.FillGrey(grey, done);
        ZJpegMcuRowToRgba(frame, out.model, out.path, my, out.rgba);
    }
}

} // namespace

bool ZJpegFile::DecodeRgba(ZBytes* rgba) const {
    if (!rgba) return false;
    if (m_frameMarker == kZJpegSof2) return DecodeProgressive(rgba);
    ZJpegFrame frame;
    if (!ZJpegReadFrame(*this, &frame)) return false;
    if (m_frameMarker != kZJpegSof0 && m_frameMarker != kZJpegSof1) return false;
    TablesHolder tables;
    if (!tables.t) return false;
    Tables& t = *tables.t;
    if (!ZJpegReadQuantTables(*this, &t.quant) || !ReadHuffmanTables(*this, &t)) return false;
    if (!ReadScanHeader(*this, &frame, t)) return false;
    for (int32_t c = 0; c < frame.count; c++)
        ZJpegBuildFastAc(t.ac[frame.comp[c].ta], &t.fastAc[frame.comp[c].ta]);
    if (!frame.AllocatePlanes()) return false;
    ZJpegIntervals intervals;
    if (ZJpegUnstuffScan(m_firstScan.Data(), m_firstScan.Size(), &intervals) == 0) return false;
    ZBytes out;
    if (!ZJpegAllocateRgba(frame, &out)) return false;
    RowOut to = {ZJpegColourModelOf(*this, frame), ZJpegSequentialRowPath(frame),
                 out.WritableData()};
    DecodeScan(*this, frame, t, intervals, to);
    *rgba = static_cast<ZBytes&&>(out);
    return true;
}
