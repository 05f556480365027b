/*
 * Walks the payloads of quantisation and Huffman table segments, where several tables may follow
 * one another, and checks lengths before reading. Quantisation tables are copied out, a later one
 * replacing an earlier one of the same number; Huffman tables come back one per call.
 */
#include "ZJpegSegments.h"
#include "ZImageEndian.h"
#include "ZJpegFile.h"

bool ZJpegReadQuantSegment(const ZBytes& payload, ZJpegQuantTables* tables) {
    const uint8_t* p = payload.Data();
    int32_t size = payload.Size();
    for (int32_t at = 0; at < size;) {
        uint8_t pq = p[at] >> 4, tq = p[at] & 15;
        if (tq > 3) return false;
        // A non-zero high nibble means 16-bit entries: 129 bytes with the header byte, else 65.
        int32_t bytes = pq ? 128 : 64;
        if (size - at - 1 < bytes) return false;
        const uint8_t* v = p + at + 1;
        for (int32_t k = 0; k < 64; k++)
            tables->q[tq][k] = pq ? ZImageBe16(v + 2 * k) : v[k];
        tables->defined[tq] = true;
        at += 1 + bytes;
    }
    return true;
}

bool ZJpegReadQuantTables(const ZJpegFile& file, ZJpegQuantTables* tables) {
    for (int32_t i = 0; i < file.SegmentCount(); i++) {
        const ZJpegSegment& s = file.Segment(i);
        if (s.marker == kZJpegDqt && !ZJpegReadQuantSegment(s.payload, tables)) return false;
    }
    return true;
}

int32_t ZJpegNextDhtTable(const ZBytes& payload, int32_t* position, ZJpegDhtTable* out) {
    const uint8_t* p = payload.Data();
    int32_t size = payload.Size(), at = *position;
    // Too short for the header byte and 16 counts: this ends the caller's loop without an error.
    if (size - at < 17) return 0;
    uint8_t th = p[at] & 15;
    if (th > 3) return -1;
    int32_t total = 0;
    for (int32_t i = 0; i < 16; i++)
        total += p[at + 1 + i];
    if (total > 256 || size - at - 17 < total) return -1;
    out->tableClass = p[at] >> 4;
    out->id = th;
    // These point into the payload, which must outlive their use.
    out->counts = p + at + 1;
    out->symbols = p + at + 17;
    out->symbolCount = total;
    *position = at + 17 + total;
    return 1;
}

int32_t ZJpegRestartInterval(const ZBytes& payload) {
    return payload.Size() >= 2 ? ZImageBe16(payload.Data()) : 0;
}
