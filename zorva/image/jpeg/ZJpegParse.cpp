/*
 * Splits a JPEG stream into its marker segments and checks the structure without decoding any
 * samples. Parse walks from marker to marker and hands each one with a length to ReadSegment,
 * which stores the payload, then reads the frame header or gathers the scan bytes where the marker
 * calls for it. One position, passed by pointer, moves through all of them. Any failure goes
 * through Fail, which empties the object, so a parse yields either a complete list or nothing.
 */
#include "ZImageEndian.h"
#include "ZJpegFile.h"

#include <cstring>

namespace {

bool IsRestart(uint8_t marker) {
    return marker >= kZJpegRst0 && marker <= kZJpegRst7;
}

bool IsFrameHeader(uint8_t marker) {
    return marker == kZJpegSof0 || marker == kZJpegSof1 || marker == kZJpegSof2;
}

// End of the entropy-coded bytes from `at`: the first 0xFF followed by a
// byte other than 0x00 or a restart marker. A 0xFF that is the last byte of
// the data still belongs to them.
int32_t ScanEnd(const uint8_t* data, int32_t length, int32_t at) {
    while (at + 1 < length) {
        // Few bytes of entropy-coded data are 0xFF: memchr skips the rest.
        const void* ff = memchr(data + at, 0xFF, size_t(length - 1 - at));
        if (!ff) break;
        at = int32_t(static_cast<const uint8_t*>(ff) - data);
        uint8_t next = data[at + 1];
        if (next != 0x00 && !IsRestart(next)) return at;
        // Stepping over the 0xFF alone is enough: the byte after it is 0x00 or a restart marker,
        // which cannot begin another marker.
        at++;
    }
    return length;
}

} // namespace

bool ZJpegFile::SniffBytes(const uint8_t* data, int32_t length) {
    return data && length >= 4 && data[0] == 0xFF && data[1] == kZJpegSoi;
}

void ZJpegFile::Reset() {
    m_width = m_height = 0;
    m_precision = m_components = m_frameMarker = 0;
    m_sawScan = false;
    m_segments.Clear();
    m_firstScan.Clear();
    ResetBase();
}

// Resets before setting the error, and returns false so callers can return it directly. Segments
// live in the list that Reset clears, so a reference to one must not be used after this call.
bool ZJpegFile::Fail(int32_t code, const char* text) {
    Reset();
    SetError(code, text);
    return false;
}

const ZJpegSegment* ZJpegFile::FindSegment(uint8_t marker) const {
    for (int32_t i = 0; i < m_segments.Count(); i++)
        if (m_segments[i].marker == marker) return &m_segments[i];
    return nullptr;
}

bool ZJpegFile::GrowSegments() {
    // The limit is tested first, so a full list is not grown.
    return m_segments.Count() < kMaxSegments && m_segments.Grow();
}

bool ZJpegFile::ReadFrameHeader(const ZJpegSegment& sof) {
    // A nonzero marker records that a frame header was already met, whichever of the three types
    // it was.
    if (m_frameMarker != 0) return Fail(kZImageDamaged, "duplicate SOF in stream");
    m_frameMarker = sof.marker;
    const uint8_t* p = sof.payload.Data();
    int32_t size = sof.payload.Size();
    // The payload may be empty, so its size is checked before a byte of it is read.
    if (size < 6) return Fail(kZImageDamaged, "SOF too short");
    uint8_t precision = p[0];
    uint16_t height = ZImageBe16(p + 1);
    uint16_t width = ZImageBe16(p + 3);
    uint8_t count = p[5];
    // 12-bit files can be parsed and listed, although ZJpegReadFrame accepts only 8-bit ones for
    // decoding.
    if (precision != 8 && precision != 12)
        return Fail(kZImageLimit, "SOF precision must be 8 or 12");
    if (width == 0 || height == 0) return Fail(kZImageDamaged, "SOF width/height cannot be 0");
    if (count != 1 && count != 3 && count != 4)
        return Fail(kZImageLimit, "SOF numComponents must be 1/3/4");
    if (size < 6 + 3 * count)
        return Fail(kZImageDamaged, "SOF data truncated (need 6 + 3*nc byte)");
    m_width = width;
    m_height = height;
    m_precision = precision;
    m_components = count;
    return true;
}

bool ZJpegFile::ReadScanBytes(ZJpegSegment& sos, const uint8_t* data, int32_t length, int32_t* at) {
    int32_t end = ScanEnd(data, length, *at);
    if (end > *at) {
        sos.scan = ZBytes::FromData(data + *at, uint32_t(end - *at));
        if (sos.scan.IsNull()) return Fail(kZImageNoMemory, "alloc failed for scan data");
    }
    // The flag, not the size of m_firstScan, marks the first scan, because that scan may be empty.
    if (!m_sawScan) m_firstScan = sos.scan;
    m_sawScan = true;
    *at = end;
    return true;
}

bool ZJpegFile::ReadSegment(uint8_t marker, const uint8_t* data, int32_t length, int32_t* at) {
    if (length - *at < 2) return Fail(kZImageDamaged, "marker length truncated");
    // The length counts its own two bytes: 00 10 means 16, so 14 bytes of payload follow and the
    // position advances by 16.
    int32_t total = ZImageBe16(data + *at);
    if (total < 2) return Fail(kZImageDamaged, "marker length < 2");
    if (length - *at - 2 < total - 2) return Fail(kZImageDamaged, "marker data truncated");
    // Tested apart from GrowSegments, whose false does not tell the limit from a memory failure.
    if (m_segments.Count() >= kMaxSegments)
        return Fail(kZImageLimit, "too many segments (> 65536)");
    if (!GrowSegments()) return Fail(kZImageNoMemory, "alloc failed");
    ZJpegSegment& segment = m_segments.Append(ZJpegSegment());
    segment.marker = marker;
    if (total > 2) {
        segment.payload = ZBytes::FromData(data + *at + 2, uint32_t(total - 2));
        if (segment.payload.IsNull()) return Fail(kZImageNoMemory, "alloc failed for segment data");
    }
    *at += total;
    if (IsFrameHeader(marker) && !ReadFrameHeader(segment)) return false;
    // The scan has no length field, so its end is searched for; the position then rests on the
    // next marker's 0xFF or at the end of the data.
    if (marker == kZJpegSos) return ReadScanBytes(segment, data, length, at);
    return true;
}

bool ZJpegFile::Parse(const uint8_t* data, int32_t length) {
    Reset();
    if (!data || length < 4) return Fail(kZImageTooShort, "JPEG too small");
    if (uint32_t(length) > kZImageMaxFileBytes)
        return Fail(kZImageLimit, "JPEG file exceeds 1GB limit");
    if (data[0] != 0xFF || data[1] != kZJpegSoi)
        return Fail(kZImageWrongFormat, "not a JPEG (missing SOI 0xFFD8)");
    int32_t at = 2;
    while (at < length) {
        if (data[at] != 0xFF) return Fail(kZImageDamaged, "expected 0xFF marker prefix");
        // Any number of 0xFF fill bytes may stand before the marker code.
        while (at < length && data[at] == 0xFF)
            at++;
        if (at == length) {
            // Data ending in 0xFF bytes is accepted once a scan was read: a scan followed by a
            // final FF FF stops at the first of them and gets here.
            if (!m_sawScan) return Fail(kZImageDamaged, "marker truncated");
            SetLoaded(true);
            return true;
        }
        uint8_t marker = data[at++];
        if (IsRestart(marker)) continue;
        if (marker == kZJpegSoi) return Fail(kZImageDamaged, "duplicate SOI in stream");
        if (marker == kZJpegEoi) {
            SetLoaded(true);
            return true;
        }
        if (!ReadSegment(marker, data, length, &at)) return false;
    }
    // Reached when the data ends without EOI, which is accepted if something was read. FF D8 FF D0
    // fails here, as its only marker is a dropped restart.
    if (!m_sawScan && m_segments.Count() == 0) return Fail(kZImageDamaged, "no segments parsed");
    SetLoaded(true);
    return true;
}
