// ZJpegFile: a JPEG interchange stream as the list of its marker segments,
// each SOS segment with the entropy-coded bytes that follow it (stuffed
// bytes and restart markers kept). Writes the list back out and decodes
// sequential and progressive Huffman frames of 8-bit samples to RGBA.
#pragma once

#include "ZImageFile.h"
#include "ZImageList.h"

#include <cstdint>

struct ZJpegSegment {
    uint8_t marker = 0; // the byte after 0xFF
    ZBytes payload;     // after the two length bytes; empty for length 2
    ZBytes scan;        // SOS only: the entropy-coded bytes that follow
};

class ZJpegFile : public ZImageFile {
public:
    static constexpr int32_t kMaxSegments = 65536;

    ZJpegFile() { Reset(); }
    ~ZJpegFile() override = default;

    // Segments up to EOI; fill bytes and stray restart markers are dropped,
    // bytes after EOI ignored. A second SOI or SOF0-2 is refused.
    bool Parse(const uint8_t* data, int32_t length) override;
    // SOI, every segment (SOS with its scan bytes), EOI; empty when not
    // loaded, without segments, or over 1 GiB. Parse reads the result back
    // to the same segments (no EOI after a last scan that ends in 0xFF).
    ZBytes Serialize() override;
    // Starts with FF D8 and holds at least 4 bytes.
    bool SniffBytes(const uint8_t* data, int32_t length) override;
    const char* FormatName() override { return "JPEG"; }
    const char* MimeType() override { return "image/jpeg"; }
    // Keys 1-7: width, height, precision, components, frame marker, segment
    // count, first scan; 100 + i payload and 200 + i marker of segment i.
    ZVarMap* Describe() override;

    void Reset();
    uint16_t Width() const { return m_width; }
    uint16_t Height() const { return m_height; }
    uint8_t Precision() const { return m_precision; }
    uint8_t ComponentCount() const { return m_components; }
    // 0xC0, 0xC1 or 0xC2; 0 when no such frame header was seen.
    uint8_t FrameMarker() const { return m_frameMarker; }
    int32_t SegmentCount() const { return m_segments.Count(); }
    const ZJpegSegment& Segment(int32_t i) const { return m_segments[i]; }
    const ZBytes& FirstScan() const { return m_firstScan; }
    // The first segment with that marker, or null.
    const ZJpegSegment* FindSegment(uint8_t marker) const;
    // Room for one more segment; false at kMaxSegments or when memory fails.
    bool GrowSegments();

    // width x height x 4 bytes R, G, B, A, rows from the top. Structural
    // problems give false; damaged entropy-coded data gives true with the
    // undecoded part mid-grey (sequential) or built from the coefficients
    // decoded so far (progressive). SOF2 frames go to DecodeProgressive.
    bool DecodeRgba(ZBytes* rgba) const;
    bool DecodeProgressive(ZBytes* rgba) const;

private:
    bool Fail(int32_t code, const char* text);
    // One segment at `at` (after the marker); advances `at`. False on failure.
    bool ReadSegment(uint8_t marker, const uint8_t* data, int32_t length, int32_t* at);
    bool ReadFrameHeader(const ZJpegSegment& sof);
    bool ReadScanBytes(ZJpegSegment& sos, const uint8_t* data, int32_t length, int32_t* at);

    uint16_t m_width;
    uint16_t m_height;
    uint8_t m_precision;
    uint8_t m_components;
    uint8_t m_frameMarker;
    bool m_sawScan;
    ZImageList<ZJpegSegment> m_segments;
    ZBytes m_firstScan;
};

// Marker codes the file object and the decoders look for.
enum ZJpegMarker : uint8_t {
    kZJpegSof0 = 0xC0,
    kZJpegSof1 = 0xC1,
    kZJpegSof2 = 0xC2,
    kZJpegDht = 0xC4,
    kZJpegRst0 = 0xD0,
    kZJpegRst7 = 0xD7,
    kZJpegSoi = 0xD8,
    kZJpegEoi = 0xD9,
    kZJpegSos = 0xDA,
    kZJpegDqt = 0xDB,
    kZJpegDri = 0xDD,
    kZJpegApp0 = 0xE0,
    kZJpegApp14 = 0xEE,
};
