/*
 * Supplies the JPEG tests with fixtures, decoded pixels, a pixel comparison and files built or
 * altered byte by byte. SplitFile cuts a file into its header segments and the remaining scan
 * data, so that a test can find or change a segment and Join can put the file together again.
 * GreyDcFile writes a complete greyscale JPEG from a list of DC values, with BitWriter producing
 * the entropy-coded part.
 */
#include "ZJpegTestUtil.h"

#include "ZImageTestUtil.h"
#include "ZJpegFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zjpeg {

std::vector<FixtureEntry> Fixtures() {
    std::vector<FixtureEntry> out;
    std::istringstream in(zimage::Fixture("jpeg/manifest.txt"));
    FixtureEntry e;
    std::string marker;
    while (in >> e.name >> e.width >> e.height >> marker) {
        // The marker column is hexadecimal, so it is read as text and converted here. The loop
        // ends at the first entry without all four fields.
        e.marker = int32_t(std::stoul(marker, nullptr, 16));
        out.push_back(e);
    }
    return out;
}

std::string Jpeg(const std::string& name) {
    return zimage::Fixture("jpeg/" + name + ".jpg");
}

std::string Reference(const std::string& name) {
    int32_t w = 0, h = 0;
    std::string rgba;
    EXPECT_TRUE(zimage::NetpbmToRgba(zimage::Fixture("jpeg/" + name + ".pnm"), &w, &h, &rgba));
    return rgba;
}

Decoded Decode(const std::string& file) {
    Decoded d;
    ZJpegFile jpeg;
    if (!jpeg.Parse(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()))) return d;
    ZBytes px;
    // After a failed decode the size and whatever pixels exist are still filled in, so ok has to
    // be checked first.
    d.ok = jpeg.DecodeRgba(&px);
    d.width = jpeg.Width();
    d.height = jpeg.Height();
    d.rgba = zimage::String(px);
    return d;
}

int32_t MaxDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return -1;
    int32_t worst = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (i % 4 == 3) continue;
        // The casts to uint8_t come first because char may be signed, and FF against 00 would then
        // count as 1 instead of 255.
        int32_t d = std::abs(int32_t(uint8_t(a[i])) - int32_t(uint8_t(b[i])));
        worst = std::max(worst, d);
    }
    return worst;
}

Split SplitFile(const std::string& file) {
    Split s;
    size_t at = 2;
    while (at + 4 <= file.size()) {
        uint8_t marker = uint8_t(file[at + 1]);
        // The length field counts its own two bytes but not the marker, hence 2 + size for the
        // whole segment.
        size_t size = size_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
        s.segments.push_back(file.substr(at, 2 + size));
        at += 2 + size;
        // Entropy-coded data follows the SOS header and carries no length, so it goes into rest
        // uncut.
        if (marker == 0xDA) break;
    }
    s.rest = file.substr(at);
    return s;
}

std::string Join(const Split& s) {
    std::string out = "\xFF\xD8";
    for (const std::string& seg : s.segments)
        out += seg;
    return out + s.rest;
}

std::string Segment(uint8_t marker, const std::string& payload) {
    std::string s = {char(0xFF), char(marker)};
    zimage::PutBe16(s, uint32_t(payload.size() + 2));
    return s + payload;
}

int32_t FindSegment(const Split& s, uint8_t marker) {
    for (size_t i = 0; i < s.segments.size(); i++)
        if (uint8_t(s.segments[i][1]) == marker) return int32_t(i);
    return -1;
}

namespace {

class BitWriter {
public:
    void Put(uint32_t value, int32_t n) {
        for (int32_t i = n - 1; i >= 0; i--) {
            m_byte = uint8_t(m_byte << 1 | ((value >> i) & 1));
            if (++m_count == 8) Flush();
        }
    }
    // Pads with 1 bits to a whole byte.
    void Align() {
        // Put resets m_count when a byte is complete, which ends the loop; on a byte boundary
        // nothing is added.
        while (m_count != 0)
            Put(1, 1);
    }
    std::string& Bytes() { return m_out; }

private:
    void Flush() {
        m_out += char(m_byte);
        // A zero after each FF keeps data from being taken for a marker. Restart markers are
        // therefore appended through Bytes, after Align.
        if (m_byte == 0xFF) m_out += '\0';
        m_byte = 0;
        m_count = 0;
    }
    std::string m_out;
    uint8_t m_byte = 0;
    int32_t m_count = 0;
};

// Number of bits in the magnitude: 0 for 0, 3 for -5.
int32_t Category(int32_t v) {
    int32_t a = v < 0 ? -v : v, s = 0;
    while (a) {
        s++;
        a >>= 1;
    }
    return s;
}

} // namespace

// Each entry of dc becomes one 8 x 8 block, in scan order. Neighbouring values must differ by less
// than 32768, since the size is written in 4 bits.
std::string GreyDcFile(int32_t width, int32_t height, const std::vector<int32_t>& dc, int32_t q0,
                       int32_t restart) {
    std::string dqt = "\x10";
    zimage::PutBe16(dqt, uint32_t(q0));
    for (int32_t k = 1; k < 64; k++)
        zimage::PutBe16(dqt, 1);
    std::string sof = "\x08";
    zimage::PutBe16(sof, uint32_t(height));
    zimage::PutBe16(sof, uint32_t(width));
    sof += std::string("\x01\x01\x11\x00", 4);
    // DC: sixteen 4-bit codes for the sizes 0..15; AC: one 1-bit code, EOB.
    std::string dht = std::string("\x00\x00\x00\x00\x10", 5) + std::string(12, '\0');
    // The sixteen 4-bit codes are assigned in order, so the code for a size is the size itself.
    for (int32_t s = 0; s < 16; s++)
        dht += char(s);
    dht += std::string("\x10\x01", 2) + std::string(15, '\0') + std::string(1, '\0');
    std::string out = "\xFF\xD8" + Segment(0xDB, dqt) + Segment(0xC1, sof) + Segment(0xC4, dht);
    if (restart) {
        std::string dri;
        zimage::PutBe16(dri, uint32_t(restart));
        out += Segment(0xDD, dri);
    }
    out += Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    BitWriter bits;
    int32_t predictor = 0;
    for (size_t i = 0; i < dc.size(); i++) {
        if (restart && i > 0 && i % size_t(restart) == 0) {
            bits.Align();
            bits.Bytes() += char(0xFF);
            // Restart numbers cycle through D0 to D7, so the ninth marker is D0 again. The DC
            // prediction starts over at 0 behind each one.
            bits.Bytes() += char(0xD0 + (i / size_t(restart) - 1) % 8);
            predictor = 0;
        }
        int32_t diff = dc[i] - predictor, s = Category(diff);
        predictor = dc[i];
        bits.Put(uint32_t(s), 4);
        // Negative differences are stored as diff + 2^s - 1: -5 has size 3 and is written as 2, or
        // 010.
        if (s) bits.Put(uint32_t(diff < 0 ? diff + (1 << s) - 1 : diff), s);
        bits.Put(0, 1); // EOB
    }
    bits.Align();
    return out + bits.Bytes() + "\xFF\xD9";
}

} // namespace zjpeg
