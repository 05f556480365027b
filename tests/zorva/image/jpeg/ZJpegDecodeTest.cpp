// Decoding beyond the happy path: damaged entropy data (grey tail,
// blocky progressive picture, still true), structural failures, the
// DC-only shortcut and restart intervals on hand-made files.
#include "ZImageTestUtil.h"
#include "ZJpegFile.h"
#include "ZJpegTestUtil.h"

#include <gtest/gtest.h>

using namespace zjpeg;

namespace {

// RGB of the pixel (x, y) of a decoded picture.
uint32_t Pixel(const Decoded& d, int32_t x, int32_t y) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d.rgba.data()) + (y * d.width + x) * 4;
    return p[0] | p[1] << 8 | p[2] << 16;
}

// The raster index of the first 16 x 16 MCU that is grey all over, and that
// every later MCU is grey too; -1 when the grey part is not such a tail.
int32_t GreyTailStart(const Decoded& d) {
    int32_t cols = (d.width + 15) / 16, rows = (d.height + 15) / 16, first = -1;
    for (int32_t m = 0; m < cols * rows; m++) {
        bool grey = true;
        for (int32_t y = (m / cols) * 16; y < std::min(d.height, (m / cols) * 16 + 16); y++)
            for (int32_t x = (m % cols) * 16; x < std::min(d.width, (m % cols) * 16 + 16); x++)
                grey = grey && Pixel(d, x, y) == 0x808080;
        if (grey && first < 0) first = m;
        if (!grey && first >= 0) return -1;
    }
    return first;
}

TEST(ZJpegDecode, TruncatedScanLeavesGreyTail) {
    std::string file = Jpeg("seq_sample_2x2");
    Decoded full = Decode(file);
    ASSERT_TRUE(full.ok);
    Split split = SplitFile(file);
    for (size_t keep : {size_t(40), split.rest.size() / 2, split.rest.size() - 40}) {
        SCOPED_TRACE(keep);
        Split cut = split;
        cut.rest = split.rest.substr(0, keep);
        Decoded d = Decode(Join(cut));
        ASSERT_TRUE(d.ok);
        int32_t tail = GreyTailStart(d);
        ASSERT_GT(tail, 0);
        // Everything before the damaged MCU is exactly the full decode: the
        // rows above it, and the MCUs before it in its own row (the damaged
        // one may be part decoded, so the grey tail may start after it).
        int32_t cols = (d.width + 15) / 16;
        for (int32_t y = 0; y < (tail / cols) * 16; y++)
            for (int32_t x = 0; x < d.width; x++)
                ASSERT_EQ(Pixel(d, x, y), Pixel(full, x, y)) << x << "," << y;
        int32_t damagedRow = (tail - 1) / cols, before = ((tail - 1) % cols) * 16;
        for (int32_t y = damagedRow * 16; y < std::min(d.height, damagedRow * 16 + 16); y++)
            for (int32_t x = 0; x < before; x++)
                ASSERT_EQ(Pixel(d, x, y), Pixel(full, x, y)) << x << "," << y;
    }
}

// Only the first (DC) scan: each 8 x 8 block is flat, near the block's mean.
TEST(ZJpegDecode, ProgressiveCutAfterDcScanIsBlocky) {
    std::string file = Jpeg("prog_444");
    Decoded full = Decode(file);
    Split split = SplitFile(file);
    size_t second = split.rest.find("\xFF\xC4");
    size_t sos = split.rest.find("\xFF\xDA");
    size_t end = std::min(second, sos);
    ASSERT_NE(end, std::string::npos);
    Split cut = split;
    cut.rest = split.rest.substr(0, end);
    Decoded d = Decode(Join(cut));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 41);
    for (int32_t by = 0; by < 27; by += 8)
        for (int32_t bx = 0; bx < 41; bx += 8) {
            uint32_t corner = Pixel(d, bx, by);
            int64_t sum[3] = {}, count = 0;
            for (int32_t y = by; y < std::min(27, by + 8); y++)
                for (int32_t x = bx; x < std::min(41, bx + 8); x++) {
                    ASSERT_EQ(Pixel(d, x, y), corner) << x << "," << y;
                    for (int32_t c = 0; c < 3; c++)
                        sum[c] += Pixel(full, x, y) >> (8 * c) & 255;
                    count++;
                }
            // Edge blocks average only their visible part; inner ones are close.
            if (bx + 8 > 41 || by + 8 > 27) continue;
            for (int32_t c = 0; c < 3; c++)
                EXPECT_NEAR(double(corner >> (8 * c) & 255), double(sum[c]) / double(count), 6.0);
        }
}

TEST(ZJpegDecode, DcOnlyBlocksAndRestarts) {
    struct Case {
        const char* what;
        int32_t q0;
        std::vector<int32_t> dc;
        int32_t restart;
    };
    const Case cases[] = {
        {"mid values", 1, {80, -80, 3, -5}, 0},
        {"clamped", 8, {300, -300, 15, -17}, 0},
        {"restart every block", 2, {40, -40, 100, 7}, 1},
        {"restart every two blocks", 1, {-1023, 1023, 0, 999}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(GreyDcFile(32, 8, c.dc, c.q0, c.restart));
        ASSERT_TRUE(d.ok);
        for (int32_t b = 0; b < 4; b++) {
            int32_t v = std::clamp(((c.dc[size_t(b)] * c.q0 + 4) >> 3) + 128, 0, 255);
            for (int32_t y = 0; y < 8; y++)
                for (int32_t x = 0; x < 8; x++)
                    ASSERT_EQ(Pixel(d, b * 8 + x, y), uint32_t(v) * 0x010101) << b;
        }
    }
}

// A DC size above 11 is a decode error: that block and the rest stay grey.
TEST(ZJpegDecode, OversizedDcCategoryStopsDecoding) {
    Decoded d = Decode(GreyDcFile(32, 8, {16, 4095, 16, 16}, 1, 0));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(Pixel(d, 0, 0), 130u * 0x010101);
    for (int32_t x = 8; x < 32; x++)
        EXPECT_EQ(Pixel(d, x, 3), 0x808080u) << x;
}

std::string Replace(Split s, int32_t index, const std::string& segment) {
    s.segments[size_t(index)] = segment;
    return Join(s);
}

// Every shape the decoders refuse: false, without a picture.
TEST(ZJpegDecode, StructuralFailures) {
    Split seq = SplitFile(Jpeg("seq_sample_2x2"));
    int32_t sof = FindSegment(seq, 0xC0), sos = FindSegment(seq, 0xDA);
    std::string twelve = seq.segments[size_t(sof)];
    twelve[4] = 12;
    std::string fewer = Segment(0xDA, std::string("\x02\x01\x00\x02\x11\x00\x3F\x00", 8));
    Split noAc = seq;
    for (size_t i = 0; i < noAc.segments.size(); i++)
        if (uint8_t(noAc.segments[i][1]) == 0xC4 && (uint8_t(noAc.segments[i][4]) >> 4) == 1)
            noAc.segments.erase(noAc.segments.begin() + int64_t(i--));
    Split noDqt = seq;
    noDqt.segments.erase(noDqt.segments.begin() + FindSegment(seq, 0xDB));
    std::string factor5 = seq.segments[size_t(sof)];
    factor5[11] = 0x51;

    // Four-component progressive: jpegtran on the YCCK fixture.
    std::string ycck = zimage::TempPath("ycck.jpg");
    zimage::WriteFile(ycck, Jpeg("ycck_magick"));
    std::string prog4 = zimage::Tool("jpegtran -progressive " + ycck);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"12-bit frame", Replace(seq, sof, twelve)},
        {"scan with fewer components", Replace(seq, sos, fewer)},
        {"no AC tables", Join(noAc)},
        {"no quantisation table", Join(noDqt)},
        {"sampling factor 5", Replace(seq, sof, factor5)},
        {"four-component progressive", prog4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZJpegFile f;
        ASSERT_TRUE(
            f.Parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size())));
        ZBytes px;
        EXPECT_FALSE(f.DecodeRgba(&px));
    }
}

// The scan headers of a progressive file: each bad one fails the decode.
TEST(ZJpegDecode, ProgressiveScanHeaderFailures) {
    std::string file = Jpeg("prog_dc_refine");
    ASSERT_TRUE(Decode(file).ok);
    // The SOS segments with their positions in the file.
    std::vector<size_t> at;
    for (size_t p = file.find("\xFF\xDA"); p != std::string::npos; p = file.find("\xFF\xDA", p + 2))
        at.push_back(p);
    ASSERT_GE(at.size(), 4u);
    auto patched = [&](size_t scan, size_t offset, char value) {
        std::string s = file;
        s[at[scan] + 4 + offset] = value;
        return s;
    };
    // Scan 1 is a DC refinement of three components: payload 3 id t id t id t Ss Se AhAl.
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string acScan = file.substr(at[3], 4 + 6);
    std::string twoComponentAc =
        file.substr(0, at[3]) +
        Segment(0xDA, std::string("\x02\x01\x00\x02\x00", 5) + acScan.substr(7, 3)) +
        file.substr(at[3] + 10);
    const Case cases[] = {
        {"DC refinement without a DC table", patched(1, 2, '\x30')},
        {"AC scan listing two components", twoComponentAc},
        {"unknown component id", patched(0, 1, '\x09')},
        {"Se before Ss", patched(3, 4, '\x00')},
        {"DC scan with Se > 0", patched(0, 8, '\x05')},
        {"Al above 13", patched(0, 9, '\x0E')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Decode(c.bytes).ok);
    }
}

// At most 512 scans: empty SOS segments count as decoded scans.
TEST(ZJpegDecode, ScanLimit) {
    std::string file = Jpeg("prog_444");
    size_t last = file.rfind("\xFF\xDA");
    size_t length = size_t(uint8_t(file[last + 2])) << 8 | uint8_t(file[last + 3]);
    std::string header = file.substr(last, 2 + length);
    int32_t scans = 0;
    for (size_t p = file.find("\xFF\xDA"); p != std::string::npos; p = file.find("\xFF\xDA", p + 2))
        scans++;
    std::string body = file.substr(0, file.size() - 2);
    std::string at512 = body, at513 = body;
    for (int32_t i = scans; i < 512; i++)
        at512 += header;
    at513 = at512 + header;
    Decoded ok = Decode(at512 + "\xFF\xD9");
    EXPECT_TRUE(ok.ok);
    EXPECT_LE(MaxDifference(ok.rgba, Reference("prog_444")), 3);
    EXPECT_FALSE(Decode(at513 + "\xFF\xD9").ok);
}

} // namespace
