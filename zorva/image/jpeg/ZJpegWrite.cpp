#include "ZImageEndian.h"
#include "ZJpegFile.h"
#include "ZVarMap.h"

#include <cstring>

namespace {

constexpr int64_t kMaxOutput = 0x40000000;
constexpr int32_t kMaxPayload = 65533;

// Scan bytes end at the first 0xFF that is not stuffing: a segment with
// marker 0x00 right after a scan needs a fill byte before it, or its 0xFF
// 0x00 would read back as a stuffed byte of that scan.
bool NeedsFill(const ZImageList<ZJpegSegment>& segments, int32_t i) {
    return segments[i].marker == 0x00 && i > 0 && segments[i - 1].marker == kZJpegSos;
}

} // namespace

// Written so that Parse reads back the same segments. The first SOS stands
// in for the object's first scan when it lost its own bytes; later SOS
// segments always write exactly what they hold, so an empty later scan never
// receives another scan's data. A last scan ending in a lone 0xFF, which
// only the end of the data keeps inside a scan, stays at the end: no EOI.
ZBytes ZJpegFile::Serialize() {
    int32_t count = m_segments.Count();
    if (!IsLoaded() || count == 0) return ZBytes();
    int32_t firstSos = -1;
    int64_t total = 2;
    const ZBytes* last = nullptr;
    for (int32_t i = 0; i < count; i++) {
        const ZJpegSegment& s = m_segments[i];
        if (s.payload.Size() > kMaxPayload) return ZBytes();
        bool sos = s.marker == kZJpegSos;
        if (sos && firstSos < 0) firstSos = i;
        const ZBytes& scan = (i == firstSos && s.scan.Size() == 0) ? m_firstScan : s.scan;
        total += (NeedsFill(m_segments, i) ? 5 : 4) + s.payload.Size() + scan.Size();
        last = sos ? &scan : nullptr;
    }
    bool eoi = !last || last->Size() == 0 || last->Data()[last->Size() - 1] != 0xFF;
    if (eoi) total += 2;
    if (total > kMaxOutput) return ZBytes();
    ZBytes out = ZBytes::WithSize(int32_t(total), false);
    if (out.IsNull()) return out;
    uint8_t* p = out.WritableData();
    *p++ = 0xFF;
    *p++ = kZJpegSoi;
    for (int32_t i = 0; i < count; i++) {
        const ZJpegSegment& s = m_segments[i];
        const ZBytes& scan = (i == firstSos && s.scan.Size() == 0) ? m_firstScan : s.scan;
        int32_t size = s.payload.Size();
        if (NeedsFill(m_segments, i)) *p++ = 0xFF;
        p[0] = 0xFF;
        p[1] = s.marker;
        p[2] = uint8_t((size + 2) >> 8);
        p[3] = uint8_t(size + 2);
        p += 4;
        if (size > 0) memcpy(p, s.payload.Data(), size_t(size));
        p += size;
        if (scan.Size() > 0) memcpy(p, scan.Data(), size_t(scan.Size()));
        p += scan.Size();
    }
    if (eoi) {
        p[0] = 0xFF;
        p[1] = kZJpegEoi;
    }
    return out;
}

ZVarMap* ZJpegFile::Describe() {
    int32_t count = m_segments.Count();
    ZVarMap* map = ZVarMap::Create(2 * count + 16);
    if (!map) return nullptr;
    map->SetUInt16(1, m_width);
    map->SetUInt16(2, m_height);
    map->SetUInt8(3, m_precision);
    map->SetUInt8(4, m_components);
    map->SetUInt8(5, m_frameMarker);
    map->SetUInt32(6, uint32_t(count));
    map->SetBytes(7, ZBytes(m_firstScan));
    for (int32_t i = 0; i < count; i++) {
        map->SetBytes(100 + i, ZBytes(m_segments[i].payload));
        map->SetUInt8(200 + i, m_segments[i].marker);
    }
    return map;
}
