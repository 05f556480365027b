// The JPEG file object: the parse rules and their messages, the segment
// list, Serialize round trips (jpegtran -copy all files with APPn and
// comments), Describe and the signature test.
#include "ZJpegFile.h"
#include "ZImageTestUtil.h"
#include "ZJpegTestUtil.h"
#include "ZVarMap.h"

#include <gtest/gtest.h>

using namespace zjpeg;
using namespace std::string_literals;

namespace {

// Callers often pass a temporary string and read scans or payloads after it is gone, so the tests
// rely on the object not pointing back into these bytes.
bool JpegFileParse(ZJpegFile& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

// Builds an SOF segment with height written before width, as the format has it. The count and the
// number of component bytes are independent, so a test can claim 3 components and supply only 8 of
// the 9 bytes they need.
std::string Sof(uint8_t marker, uint8_t precision, uint16_t w, uint16_t h, uint8_t count,
                int32_t componentBytes) {
    std::string p = {char(precision)};
    zimage::PutBe16(p, h);
    zimage::PutBe16(p, w);
    p += char(count);
    // The parse tests depend on how many component bytes there are, not on their values, so one
    // filler byte does for all of them.
    p += std::string(size_t(componentBytes), '\x11');
    return Segment(marker, p);
}

// These are std::string so that the + chains below compile; two bare literals cannot be added.
const std::string kSoi = "\xFF\xD8", kEoi = "\xFF\xD9";

TEST(ZJpegFile, ParseErrors) {
    std::string app = Segment(0xE0, "JFIF");
    std::string sof = Sof(0xC0, 8, 4, 4, 1, 3);
    // Each row holds a name, the input, the expected error code and the exact message. Literals
    // with a zero byte carry the s suffix, since a plain literal would end at that byte. In "short
    // payload" the length 8 counts its own two bytes and so promises six, but only three follow.
    // In "components cut" 6 + 3 * 3 = 15 bytes are needed and 14 are there.
    zimage::ExpectParseErrors<ZJpegFile>({
        {"three bytes", "\xFF\xD8\xFF", 3, "JPEG too small"},
        {"no SOI", "\xFF\xD9\xFF\xD9", 4, "not a JPEG (missing SOI 0xFFD8)"},
        {"no marker prefix", kSoi + "\x00\xFF\xD9"s, 5, "expected 0xFF marker prefix"},
        {"ends in fill, no scan", kSoi + app + "\xFF\xFF", 5, "marker truncated"},
        {"second SOI", kSoi + app + kSoi, 5, "duplicate SOI in stream"},
        {"one length byte", kSoi + "\xFF\xE1\x00"s, 5, "marker length truncated"},
        {"length 1", kSoi + "\xFF\xE1\x00\x01"s, 5, "marker length < 2"},
        {"short payload", kSoi + "\xFF\xE1\x00\x08xyz"s, 5, "marker data truncated"},
        {"second SOF", kSoi + sof + Sof(0xC0, 8, 4, 4, 1, 3), 5, "duplicate SOF in stream"},
        {"SOF0 then SOF2", kSoi + sof + Sof(0xC2, 8, 4, 4, 1, 3), 5, "duplicate SOF in stream"},
        {"short SOF", kSoi + Segment(0xC0, "\x08\x00\x04"s), 5, "SOF too short"},
        {"16-bit", kSoi + Sof(0xC1, 16, 4, 4, 1, 3), 6, "SOF precision must be 8 or 12"},
        {"zero width", kSoi + Sof(0xC0, 8, 0, 4, 1, 3), 5, "SOF width/height cannot be 0"},
        {"two components", kSoi + Sof(0xC0, 8, 4, 4, 2, 6), 6, "SOF numComponents must be 1/3/4"},
        {"components cut", kSoi + Sof(0xC2, 8, 4, 4, 3, 8), 5,
         "SOF data truncated (need 6 + 3*nc byte)"},
        {"only fill", kSoi + "\xFF\xFF", 5, "marker truncated"},
        {"nothing after SOI", kSoi + "\xFF\xD0\xFF\xD0", 5, "no segments parsed"},
    });
}

// Shapes that are odd but must load, with the number of segments each leaves. SOI and EOI are not
// counted. A missing EOI is accepted after a scan or a complete segment, and an SOI behind EOI is
// not a duplicate because reading has stopped by then.
TEST(ZJpegFile, AcceptedShapes) {
    struct Case {
        const char* what;
        std::string bytes;
        int32_t segments;
    };
    // One component with id 1, both table selectors 0, and the spectral range 0 to 63 (0x3F) of a
    // sequential scan.
    std::string sos = Segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
    std::string sof12 = Sof(0xC0, 12, 4, 4, 1, 3);
    const Case cases[] = {
        {"SOI EOI", kSoi + kEoi, 0},
        {"scan without EOI", kSoi + sof12 + sos + "\x12\x34", 2},
        {"scan then fill to the end", kSoi + sos + "\x12\xFF\xFF\xFF", 1},
        {"segment without EOI", kSoi + Segment(0xFE, "c"), 1},
        {"bytes after EOI", kSoi + Segment(0xFE, "c") + kEoi + "garbage\xFF\xD8", 1},
        {"markers 00 and 01 are segments", kSoi + Segment(0x00, "a") + Segment(0x01, "") + kEoi, 2},
        {"arithmetic SOF is a plain segment", kSoi + Sof(0xC9, 8, 4, 4, 1, 3) + kEoi, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZJpegFile f;
        ASSERT_TRUE(JpegFileParse(f, c.bytes)) << f.ErrorText().CStr();
        EXPECT_TRUE(f.IsLoaded());
        EXPECT_EQ(f.ErrorCode(), 0);
        EXPECT_EQ(f.SegmentCount(), c.segments);
    }
    // The 12-bit frame parses with its header fields; it does not decode.
    ZJpegFile f;
    ASSERT_TRUE(JpegFileParse(f, kSoi + sof12 + sos + "\x12\x34"));
    EXPECT_EQ(f.Precision(), 12);
    EXPECT_EQ(f.FrameMarker(), 0xC0);
    EXPECT_EQ(zimage::String(f.FirstScan()), "\x12\x34");
    ZBytes px;
    EXPECT_FALSE(f.DecodeRgba(&px));
    // SOI and EOI alone load without error but hold no frame, so a successful parse does not
    // promise a picture.
    ZJpegFile empty;
    ASSERT_TRUE(JpegFileParse(empty, kSoi + kEoi));
    EXPECT_FALSE(empty.DecodeRgba(&px));
}

// The scan runs to the first 0xFF that is not stuffing or a restart marker.
TEST(ZJpegFile, ScanBytes) {
    std::string sos = Segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
    // The length is explicit because the data has a zero byte. 0xFF 0x00 is a stuffed byte and
    // 0xFF 0xD3 a restart marker, so all seven bytes belong to the scan.
    std::string data = std::string("\x01\xFF\x00\x02\xFF\xD3\x03", 7);
    ZJpegFile f;
    // The scan ends at the first 0xFF here, because another 0xFF follows it; that first one is
    // fill and is not kept.
    ASSERT_TRUE(JpegFileParse(f, kSoi + sos + data + "\xFF\xFF\xD9"));
    EXPECT_EQ(zimage::String(f.Segment(0).scan), data);
    // With nothing after it, a lone 0xFF cannot start a marker and stays in the scan.
    ASSERT_TRUE(JpegFileParse(f, kSoi + sos + data + "\xFF"));
    EXPECT_EQ(zimage::String(f.FirstScan()), data + "\xFF");
    // A second scan keeps its own bytes; the first scan stays the first.
    ASSERT_TRUE(JpegFileParse(f, kSoi + sos + "\x01\x02" + sos + "\x03" + kEoi));
    EXPECT_EQ(zimage::String(f.FirstScan()), "\x01\x02");
    EXPECT_EQ(zimage::String(f.Segment(1).scan), "\x03");
    // Comparing addresses shows that the lookup returns the first SOS in the object's own list,
    // not merely an equal one.
    EXPECT_EQ(f.FindSegment(0xDA), &f.Segment(0));
    EXPECT_EQ(f.FindSegment(0xC4), nullptr);
}

// One object parses a good file and then a bad one. The failure must reset size, segments and
// scan, or a caller would read the earlier picture's data.
TEST(ZJpegFile, FailedParseClearsEarlierPicture) {
    ZJpegFile f;
    ASSERT_TRUE(JpegFileParse(f, Jpeg("seq_sample_2x2")));
    EXPECT_EQ(f.Width(), 41);
    EXPECT_FALSE(JpegFileParse(f, kSoi + kSoi));
    EXPECT_EQ(f.Width(), 0);
    EXPECT_EQ(f.SegmentCount(), 0);
    EXPECT_EQ(f.FirstScan().Size(), 0);
    EXPECT_FALSE(f.IsLoaded());
}

TEST(ZJpegFile, TooManySegments) {
    std::string many = kSoi;
    // A length of 2 covers only the length field itself, so each comment segment is empty and
    // takes four bytes.
    for (int32_t i = 0; i < 65536; i++)
        many += "\xFF\xFE\x00\x02"s;
    ZJpegFile f;
    ASSERT_TRUE(JpegFileParse(f, many + kEoi));
    EXPECT_EQ(f.SegmentCount(), 65536);
    // The limit is inclusive: 65536 segments load, and one more fails the whole parse.
    EXPECT_FALSE(JpegFileParse(f, many + "\xFF\xFE\x00\x02"s + kEoi));
    EXPECT_EQ(f.ErrorCode(), 6);
    EXPECT_STREQ(f.ErrorText().CStr(), "too many segments (> 65536)");
}

// Serialize gives back the input less fill bytes, restart markers between
// segments and whatever followed EOI.
TEST(ZJpegFile, SerializeRoundTrip) {
    std::string in = zimage::TempPath("rt_in.jpg"), com = zimage::TempPath("rt_com.jpg");
    zimage::WriteFile(in, Jpeg("prog_ac_refine"));
    zimage::Tool("wrjpgcom -comment 'a note' " + in + " > " + com);
    std::string copied = zimage::Tool("jpegtran -copy all " + com);
    Split split = SplitFile(copied);
    // An empty APP1 and an APP13 right after SOI.
    split.segments.insert(split.segments.begin(), Segment(0xED, "Photoshop 3.0"));
    // Both inserts go to the front, so the later one, the empty APP1, ends up before APP13.
    split.segments.insert(split.segments.begin(), Segment(0xE1, ""));
    std::string clean = Join(split);
    // Makes sure the comment survived jpegtran; without it the round trip would not cover a COM
    // segment.
    ASSERT_NE(clean.find("a note"), std::string::npos);
    std::string noisy = "\xFF\xD8\xFF\xFF\xFF\xD5";
    // Fill goes before each segment and a stray restart marker after it, except after SOS: there
    // the marker would count as entropy data and be kept in the scan.
    for (const std::string& s : split.segments)
        noisy += "\xFF\xFF" + s + (uint8_t(s[1]) == 0xDA ? "" : "\xFF\xD1");
    // The last two bytes of the rest are EOI. They are cut off and written again behind a fill
    // byte, with text after them that must be dropped.
    noisy += split.rest.substr(0, split.rest.size() - 2) + "\xFF\xFF\xD9trailing";
    struct Case {
        const char* what;
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"as written", clean, clean},
        {"fill and stray restarts", noisy, clean},
        {"cjpeg", Jpeg("seq_rgb"), Jpeg("seq_rgb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZJpegFile f;
        ASSERT_TRUE(JpegFileParse(f, c.bytes));
        EXPECT_EQ(zimage::String(f.Serialize()), c.expected);
    }
    // An object that never parsed and a loaded one without segments both serialize to nothing, not
    // even SOI and EOI.
    ZJpegFile notLoaded;
    EXPECT_EQ(notLoaded.Serialize().Size(), 0);
    ZJpegFile bare;
    ASSERT_TRUE(JpegFileParse(bare, kSoi + kEoi));
    EXPECT_EQ(bare.Serialize().Size(), 0);
}

// A later scan with no entropy bytes stays empty when written back.
TEST(ZJpegFile, SerializeKeepsEmptyLaterScan) {
    std::string sos = Segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
    // The second SOS is followed directly by EOI. Writing the first scan's 0x11 0x22 again for it
    // would break the comparison.
    std::string file = kSoi + sos + "\x11\x22" + sos + kEoi;
    ZJpegFile f;
    ASSERT_TRUE(JpegFileParse(f, file));
    EXPECT_EQ(zimage::String(f.Serialize()), file);
}

// What Serialize writes parses back to the same segments, payloads and
// scans: a segment with marker 0x00 after a scan is written behind a fill
// byte (its 0xFF 0x00 would otherwise be taken for a stuffed byte of the
// scan), and a last scan that ends in a lone 0xFF keeps it, without EOI.
TEST(ZJpegFile, SerializeReadsBackToTheSameSegments) {
    std::string sos = Segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
    // The payload holds the bytes of an SOI, which must be stepped over by length and not taken
    // for a duplicate marker.
    std::string zero = Segment(0x00, "\xFF\xD8\x00\x01"s), app = Segment(0xE0, "JFIF"s);
    struct Case {
        const char* what;
        std::string bytes, expected;
    };
    // Each expected output equals its input. The third row shows that no fill byte is added when
    // no scan comes before marker 0x00. In the last, an added EOI would give 0xFF 0xFF 0xD9, and
    // reading that back would turn the scan's final 0xFF into fill and lose it.
    const Case cases[] = {
        {"marker 0x00 after a scan", kSoi + app + sos + "\x12\x34\xFF" + zero + kEoi,
         kSoi + app + sos + "\x12\x34\xFF" + zero + kEoi},
        {"marker 0x00 after an empty scan", kSoi + sos + "\xFF" + zero + sos + "\x56" + kEoi,
         kSoi + sos + "\xFF" + zero + sos + "\x56" + kEoi},
        {"marker 0x00 elsewhere", kSoi + zero + app + kEoi, kSoi + zero + app + kEoi},
        {"scan ending the data in 0xFF", kSoi + app + sos + "\x12\xFF\x00\x34\xFF",
         kSoi + app + sos + "\x12\xFF\x00\x34\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZJpegFile f, again;
        ASSERT_TRUE(JpegFileParse(f, c.bytes));
        std::string out = zimage::String(f.Serialize());
        EXPECT_EQ(out, c.expected);
        ASSERT_TRUE(JpegFileParse(again, out)) << again.ErrorText().CStr();
        // Fatal on mismatch, because the loop below uses f's count to index both objects.
        ASSERT_EQ(again.SegmentCount(), f.SegmentCount());
        EXPECT_EQ(zimage::String(again.FirstScan()), zimage::String(f.FirstScan()));
        for (int32_t i = 0; i < f.SegmentCount(); i++) {
            EXPECT_EQ(again.Segment(i).marker, f.Segment(i).marker);
            EXPECT_EQ(zimage::String(again.Segment(i).payload),
                      zimage::String(f.Segment(i).payload));
            EXPECT_EQ(zimage::String(again.Segment(i).scan), zimage::String(f.Segment(i).scan));
        }
    }
}

TEST(ZJpegFile, DescribeAndNames) {
    ZJpegFile f;
    ASSERT_TRUE(JpegFileParse(f, Jpeg("seq_size_17x9")));
    EXPECT_STREQ(f.FormatName(), "JPEG");
    EXPECT_STREQ(f.MimeType(), "image/jpeg");
    // The caller holds a reference to the map and has to release it after the last read.
    ZVarMap* map = f.Describe();
    ASSERT_NE(map, nullptr);
    // Keys 1 and 2 are width and height, 5 the frame marker and 6 the segment count; 200 carries
    // the marker of the first segment.
    EXPECT_EQ(map->Get(1).u, 17u);
    EXPECT_EQ(map->Get(2).u, 9u);
    EXPECT_EQ(map->Get(3).u, 8u);
    EXPECT_EQ(map->Get(4).u, 3u);
    EXPECT_EQ(map->Get(5).u, 0xC0u);
    EXPECT_EQ(map->Get(6).u, uint32_t(f.SegmentCount()));
    EXPECT_EQ(map->Get(200).u, f.Segment(0).marker);
    map->Release();
    const uint8_t sig[] = {0xFF, 0xD8, 0xFF, 0xE0};
    EXPECT_TRUE(f.SniffBytes(sig, 4));
    // Four bytes are the minimum, even though these three already begin like a JPEG; a null
    // pointer gives false whatever length is claimed.
    EXPECT_FALSE(f.SniffBytes(sig, 3));
    EXPECT_FALSE(f.SniffBytes(sig + 1, 3));
    EXPECT_FALSE(f.SniffBytes(nullptr, 4));
}

} // namespace
