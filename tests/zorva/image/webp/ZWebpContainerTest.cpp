// The WebP chunk layer, header probe, animation walk and image class:
// hand-made files for the edge cases, and webpmux's own reading of the
// committed fixtures for chunks, flags and frames.
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"
#include "ZVarMap.h"
#include "ZWebpAnimation.h"
#include "ZWebpChunks.h"
#include "ZWebpFile.h"
#include "ZWebpTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zimage;

namespace {

// The number in each row goes with its message: 4 with the two "not WebP" texts, 5 with the
// sub-chunk text. So a row shows how far the parser got, past the RIFF header or not, as well as
// that it refused.
TEST(ZWebpFile, ParseErrors) {
    // With no chunks this is the bare RIFF header: "RIFF", a declared size of 4, and "WEBP".
    std::string twelve = WebpFile("");
    // The header is 5 bytes, so three zeros make an even payload of 8. The chunk is then 16 bytes
    // without padding, and a file holding it is 28.
    std::string vp8l = WebpChunk("VP8L", Vp8lHeader(4, 4, false) + std::string(3, '\0'));
    // The size and truncation rows work by arithmetic. "size 3 over" declares 4 + 16 + 3 = 23
    // bytes where 20 follow, one more than the excess of two that HeaderFieldsOfEachKind accepts.
    // "chunk past the end" keeps 24 of 28 bytes, so the chunk still declares 8 payload bytes but
    // only 4 are there. The short VP8X row shows that a bad first chunk is not skipped in favour
    // of a good one behind it.
    ExpectParseErrors<ZWebpFile>({
        {"null-sized", "RIFF", 4, "not WebP (invalid buffer size or NULL)"},
        {"wrong form", "RIFF\4\0\0\0WEBQ" + vp8l, 4, "not WebP (RIFF + WEBP magic mismatch)"},
        {"wrong magic", "RIFZ\4\0\0\0WEBP" + vp8l, 4, "not WebP (RIFF + WEBP magic mismatch)"},
        {"12 bytes", twelve, 5, "WebP sub-chunk header parse failed"},
        {"size 3 over", WebpFile(vp8l, 3), 5, "WebP sub-chunk header parse failed"},
        {"interframe", WebpFile(WebpChunk("VP8 ", Vp8Header(4, 4, false))), 5,
         "WebP sub-chunk header parse failed"},
        {"zero width", WebpFile(WebpChunk("VP8 ", Vp8Header(0, 4))), 5,
         "WebP sub-chunk header parse failed"},
        {"VP8L version 1",
         WebpFile(WebpChunk("VP8L", Vp8lHeader(4, 4, false, 1) + std::string(3, '\0'))), 5,
         "WebP sub-chunk header parse failed"},
        {"VP8X of 9 bytes before a good VP8L",
         WebpFile(WebpChunk("VP8X", Vp8xPayload(0, 4, 4).substr(0, 9)) + vp8l), 5,
         "WebP sub-chunk header parse failed"},
        {"chunk past the end", WebpFile(vp8l).substr(0, 24), 5,
         "WebP sub-chunk header parse failed"},
    });
    // Sniffing needs just the 12-byte RIFF header, so it accepts the same bytes that Parse refuses
    // above for having no chunk.
    ZWebpFile f;
    EXPECT_TRUE(f.SniffBytes(U8(twelve), 12));
    EXPECT_FALSE(f.SniffBytes(U8(twelve), 11));
}

TEST(ZWebpFile, HeaderFieldsOfEachKind) {
    // The sizes sit at the edges of their bit fields. VP8 keeps 14 bits of size below two scaling
    // bits, so 0xc000 | 300 must read as 300. VP8L stores width minus one in 14 bits, so 16384 is
    // its largest. VP8X does the same in 24 bits, so 1 << 24 is stored as 0xffffff. Flags 0x3e set
    // the five feature bits together.
    struct Case {
        const char* what;
        std::string file;
        ZWebpHeaderInfo want;
    } cases[] = {
        {"lossy, scaling bits ignored",
         WebpFile(WebpChunk("VP8 ", Vp8Header(0xc000 | 300, 0x4000 | 7) + "\0")),
         {kZWebpLossy, 300, 7, 0, 0, 0, 0, 0}},
        {"lossless with the alpha hint",
         WebpFile(WebpChunk("VP8L", Vp8lHeader(16384, 1, true))),
         {kZWebpLossless, 16384, 1, 1, 0, 0, 0, 0}},
        {"extended flags and 24-bit sizes",
         WebpFile(WebpChunk("VP8X", Vp8xPayload(0x3e, 1 << 24, 2)) + WebpChunk("VP8 ", "")),
         {kZWebpExtended, 1u << 24, 2, 1, 1, 1, 1, 1}},
        {"RIFF size two bytes over",
         WebpFile(WebpChunk("VP8L", Vp8lHeader(5, 6, false)), 2),
         {kZWebpLossless, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so no header field can carry over from the case before.
        ZWebpFile f;
        ASSERT_TRUE(f.Parse(U8(c.file), Len(c.file)));
        const ZWebpHeaderInfo& h = f.Header();
        EXPECT_EQ(h.kind, c.want.kind);
        EXPECT_EQ(h.width, c.want.width);
        EXPECT_EQ(h.height, c.want.height);
        EXPECT_EQ(h.alpha, c.want.alpha);
        EXPECT_EQ(h.animation, c.want.animation);
        EXPECT_EQ(h.icc, c.want.icc);
        EXPECT_EQ(h.exif, c.want.exif);
        EXPECT_EQ(h.xmp, c.want.xmp);
        // The bytes come back exactly as given; even the RIFF size that is two too large is not
        // corrected.
        EXPECT_EQ(String(f.Serialize()), c.file);
    }
}

TEST(ZWebpChunks, WalkAndRiffHeader) {
    // An odd chunk ending exactly at the end has no padding byte.
    std::string odd = WebpFile(WebpChunk("JUNK", "abc") + WebpChunk("ICCP", "xyz", false));
    // JUNK's three payload bytes are padded to four, so that chunk takes 12 bytes and ICCP starts
    // at 24.
    ZWebpChunk c;
    ASSERT_TRUE(ZWebpFindChunk(U8(odd), Len(odd), "ICCP", &c));
    EXPECT_EQ(c.payloadOffset, 12 + 12 + 8);
    EXPECT_EQ(c.payloadSize, 3u);
    // The payload runs from 32 to 35, the end of the file. Stepping over a padding byte that is
    // not there would give 36, past the data.
    EXPECT_EQ(c.nextOffset, Len(odd));
    // A null output pointer turns the search into a plain test for presence.
    EXPECT_TRUE(ZWebpFindChunk(U8(odd), Len(odd), "JUNK", nullptr));
    // All four tag bytes count, so three matching letters are not enough.
    EXPECT_FALSE(ZWebpFindChunk(U8(odd), Len(odd), "ICC\0", nullptr));
    EXPECT_FALSE(ZWebpFindChunk(U8(odd), Len(odd), "EXIF", &c));
    // The first chunk with the tag wins; the walk ignores the declared size.
    std::string two = WebpFile(WebpChunk("ALPH", "1"), -4) + WebpChunk("ALPH", "22");
    ASSERT_TRUE(ZWebpFindChunk(U8(two), Len(two), "ALPH", &c));
    EXPECT_EQ(c.payloadSize, 1u);
    // A chunk's nextOffset is where the following read starts. Here the first chunk covers 12 to
    // 22, its padding included, and the second one 22 to 32.
    ASSERT_TRUE(ZWebpReadChunkAt(U8(two), Len(two), c.nextOffset, &c));
    EXPECT_EQ(c.payloadSize, 2u);
    // Seven bytes are left there, one too few for a tag and a size.
    EXPECT_FALSE(ZWebpReadChunkAt(U8(two), Len(two), Len(two) - 7, &c));
    EXPECT_FALSE(ZWebpReadChunkAt(U8(two), Len(two), -1, &c));

    ZWebpRiffHeader h;
    // The size bytes begin with NUL, so their length is given explicitly; as a C string they would
    // come out empty.
    std::string rifx = "RIFX" + std::string("\0\0\0\x0c", 4) + "WEBP" + std::string(8, 'x');
    ASSERT_TRUE(ZWebpReadRiffHeader(U8(rifx), Len(rifx), &h));
    EXPECT_EQ(h.bigEndian, 1);
    // The declared 12 counts from after the size field; the 8 bytes before that make 20, the
    // length of the data.
    EXPECT_EQ(h.totalSize, 20u);
    rifx[7] = 0x0e; // two bytes past the data: accepted; three: refused
    EXPECT_TRUE(ZWebpReadRiffHeader(U8(rifx), Len(rifx), &h));
    rifx[7] = 0x0f;
    EXPECT_FALSE(ZWebpReadRiffHeader(U8(rifx), Len(rifx), &h));
    // Refusal also clears the total, so a value from the earlier successful call cannot be taken
    // for this one's.
    EXPECT_EQ(h.totalSize, 0u);
}

TEST(ZWebpFile, DescribeLoadedAndNot) {
    ZWebpFile f;
    EXPECT_STREQ(f.FormatName(), "WebP");
    EXPECT_STREQ(f.MimeType(), "image/webp");
    // An object that has parsed nothing still gives a full map with all nine keys, so readers need
    // no special case. The caller releases the map.
    ZVarMap* map = f.Describe();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Count(), 9);
    for (int32_t key = 1; key <= 8; key++)
        EXPECT_EQ(map->Get(key).u, 0u) << key;
    EXPECT_EQ(map->Get(9).tag, kZVarBytes);
    EXPECT_EQ(map->Get(9).p, nullptr);
    map->Release();
    EXPECT_EQ(f.Serialize().Size(), 0);

    // Flags 0x12 are alpha (0x10) plus animation (0x02), which gives the two ones in the expected
    // values below.
    std::string file = WebpFile(WebpChunk("VP8X", Vp8xPayload(0x12, 30, 20)) +
                                WebpChunk("ANIM", std::string(6, '\0')));
    ASSERT_TRUE(f.Parse(U8(file), Len(file)));
    map = f.Describe();
    ASSERT_NE(map, nullptr);
    uint64_t want[] = {30, 20, kZWebpExtended, 1, 1, 0, 0, 0};
    for (int32_t key = 1; key <= 8; key++)
        EXPECT_EQ(map->Get(key).u, want[key - 1]) << key;
    ASSERT_NE(map->Get(9).p, nullptr);
    // The bytes are compared before Release, while the map is still held.
    EXPECT_EQ(memcmp(map->Get(9).p, file.data(), file.size()), 0);
    map->Release();
    // A failed parse leaves nothing behind; parsing the kept copy works.
    ZBytes kept = f.Serialize();
    // Eleven bytes are one short of the RIFF header. The object held a good file until now, so
    // this shows that failure drops the old state instead of keeping it.
    EXPECT_FALSE(f.Parse(U8(file), 11));
    EXPECT_EQ(f.Header().kind, kZWebpNone);
    EXPECT_EQ(f.Serialize().Size(), 0);
    ASSERT_TRUE(f.Parse(kept.Data(), kept.Size()));
    // The input is the object's own raw data, so Parse must not let go of it before it has been
    // taken over; the last check would show damaged bytes.
    EXPECT_TRUE(f.Parse(f.Raw().Data(), f.Raw().Size()));
    EXPECT_EQ(String(f.Serialize()), file);
}

TEST(ZWebpAnimation, WalkFramesAndCapacity) {
    std::string frames;
    // Each field varies with i or differs from its neighbours, so a mix-up shows. Frame 1 has x 2,
    // y 4, size 6 x 6, duration 71 and flags 1.
    for (uint32_t i = 0; i < 3; i++)
        frames += WebpChunk("ANMF", AnmfPayload(2 * i, 4, 5 + i, 6, 70 + i, uint8_t(i),
                                                WebpChunk("ALPH", "a") + WebpChunk("VP8 ", "v") +
                                                    WebpChunk("VP8L", "ll")));
    std::string anim = WebpChunk("ANIM", std::string("\x01\x02\x03\x04\x05\x00", 6));
    std::string file = WebpFile(WebpChunk("VP8X", Vp8xPayload(2, 40, 30)) + anim + frames);
    ZWebpAnimInfo info;
    // Two records for three frames: the walk must stop storing after the second but go on
    // counting.
    ZWebpFrameInfo rec[2];
    ASSERT_TRUE(ZWebpReadAnimation(U8(file), Len(file), &info, rec, 2));
    EXPECT_EQ(info.canvasWidth, 40);
    EXPECT_EQ(info.canvasHeight, 30);
    // The four background bytes 01 02 03 04 are read as one little-endian number; the two after
    // them, 05 00, are the loop count.
    EXPECT_EQ(info.background, 0x04030201u);
    EXPECT_EQ(info.loopCount, 5);
    EXPECT_EQ(info.frameCount, 3);
    EXPECT_EQ(rec[1].x, 2);
    EXPECT_EQ(rec[1].y, 4);
    EXPECT_EQ(rec[1].width, 6);
    EXPECT_EQ(rec[1].height, 6);
    EXPECT_EQ(rec[1].duration, 71);
    // Bit 1 of the frame flags means "do not blend", so flags 0 read as blend 1. Bit 0 is dispose,
    // set in frame 1.
    EXPECT_EQ(rec[0].blend, 1);
    EXPECT_EQ(rec[1].dispose, 1);
    EXPECT_EQ(rec[1].hasAlpha, 1);
    // Both image chunks present: the later one wins.
    EXPECT_EQ(rec[1].imageKind, 2);
    EXPECT_EQ(rec[1].imageSize, 2);
    // Record offsets count from the start of the file, not of the frame, so they index it
    // directly.
    EXPECT_EQ(std::string(file, size_t(rec[1].imageOffset), 2), "ll");
    EXPECT_EQ(file[size_t(rec[1].alphaOffset)], 'a');
    // No room for records: every frame is still counted.
    ASSERT_TRUE(ZWebpReadAnimation(U8(file), Len(file), &info, nullptr, 9));
    EXPECT_EQ(info.frameCount, 3);
    // Without "ANIM" the walk fails.
    std::string noAnim = WebpFile(WebpChunk("VP8X", Vp8xPayload(2, 40, 30)) + frames);
    EXPECT_FALSE(ZWebpReadAnimation(U8(noAnim), Len(noAnim), &info, rec, 2));
    ZWebpFile f;
    // Parse accepts the file because it does not walk the frames; the lack of "ANIM" shows only
    // when decoding.
    ASSERT_TRUE(f.Parse(U8(noAnim), Len(noAnim)));
    ZBytes px;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(f.DecodeRgba(&px, &w, &h));
}

TEST(ZWebpAnimation, FrameLargerThanItsCanvasIsRefusedUndecoded) {
    // A key frame with a 16-byte first partition of zeros decodes without
    // error at any size; declared 16383 x 16383 on a 17 x 13 canvas it could
    // never be placed, and is refused before a gigabyte is decoded.
    auto file = [](uint32_t w, uint32_t h) {
        std::string vp8 = Vp8Header(w, h);
        // The partition size sits above the low five bits of the three-byte frame tag: 0x0210 >> 5
        // = 16.
        vp8[1] = 0x02; // first partition of 16 bytes
        // The first 16 zeros fill that partition and the other 48 are left for the coefficient
        // data after it.
        vp8 += std::string(64, '\0');
        // The frame header says 17 x 13 in both files; only the size inside the VP8 data changes,
        // so a check of the frame header alone would not catch the huge one.
        std::string frame =
            WebpChunk("ANMF", AnmfPayload(0, 0, 17, 13, 100, 2, WebpChunk("VP8 ", vp8)));
        return WebpFile(WebpChunk("VP8X", Vp8xPayload(2, 17, 13)) +
                        WebpChunk("ANIM", std::string(6, '\0')) + frame);
    };
    ZBytes px;
    int32_t w = 0, h = 0;
    std::string fits = file(17, 13), huge = file(16383, 16383);
    ZWebpFile f;
    // The fitting file must decode first. It differs from the huge one in the VP8 size alone, so
    // the refusal below cannot come from some other defect in the data.
    ASSERT_TRUE(f.Parse(U8(fits), Len(fits)));
    ASSERT_TRUE(f.DecodeRgba(&px, &w, &h));
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 13);
    ASSERT_TRUE(f.Parse(U8(huge), Len(huge)));
    double start = ztest::ThreadCpuMs();
    EXPECT_FALSE(f.DecodeRgba(&px, &w, &h));
    // A false result could also come after the full decode; the time limit is what shows that the
    // refusal came first.
    EXPECT_LT(ztest::ThreadCpuMs() - start, 100.0);
}

TEST(ZWebpAnimation, BlendRule) {
    // Colours are not premultiplied. Row one: red at 128 over opaque blue gives 255 * 128 / 255 =
    // 128 red and 127 blue. Row two: over a fully transparent pixel red stays 255 instead of being
    // darkened to 128. An opaque source replaces the pixel, and a fully transparent one leaves it
    // alone.
    struct Case {
        uint8_t src[4], dst[4], want[4];
    } cases[] = {
        {{255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
        {{255, 0, 0, 128}, {0, 0, 0, 0}, {255, 0, 0, 128}},
        {{9, 8, 7, 255}, {1, 2, 3, 4}, {9, 8, 7, 255}},
        {{9, 8, 7, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        uint8_t dst[4];
        // The blend writes its result over the destination, so it works on a copy of the constant
        // row.
        memcpy(dst, c.dst, 4);
        ZWebpBlendPixel(c.src, dst);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 4),
                  std::string(reinterpret_cast<const char*>(c.want), 4));
    }
}

// webpmux -info of a fixture, the fields we compare.
struct MuxInfo {
    // The zeros stay in place for lines the tool does not print, such as the loop count of a still
    // image.
    int32_t width = 0, height = 0;
    std::string features;
    uint32_t background = 0;
    int32_t loop = 0, frames = 0;
    struct Frame {
        int32_t w, h, x, y, duration;
        std::string alpha, dispose, blend, compression;
    };
    std::vector<Frame> rows;
};

MuxInfo ReadMuxInfo(const std::string& path) {
    std::istringstream in(Tool("webpmux -info " + path));
    MuxInfo m;
    std::string line;
    // Each line is tried against the patterns in turn. A line that differs in the leading text
    // converts nothing and leaves the fields as they were.
    while (std::getline(in, line)) {
        if (sscanf(line.c_str(), "Canvas size: %d x %d", &m.width, &m.height) == 2) continue;
        if (line.rfind("Features present:", 0) == 0) m.features = line;
        sscanf(line.c_str(), "Background color : 0x%x  Loop Count : %d", &m.background, &m.loop);
        sscanf(line.c_str(), "Number of frames: %d", &m.frames);
        MuxInfo::Frame f;
        // Each buffer is one byte longer than the width in its format, %7s or %15s, to leave room
        // for the terminating NUL.
        char a[8], d[16], b[8], c[16];
        int32_t n, size;
        // Only a line that yields all 11 values is a frame row, which keeps out the table's
        // heading. The row number and size are read just to reach the columns after them.
        if (sscanf(line.c_str(), " %d: %d %d %7s %d %d %d %15s %7s %d %15s", &n, &f.w, &f.h, a,
                   &f.x, &f.y, &f.duration, d, b, &size, c) == 11) {
            f.alpha = a, f.dispose = d, f.blend = b, f.compression = c;
            m.rows.push_back(f);
        }
    }
    return m;
}

TEST(ZWebpFile, AgreesWithWebpmuxOnFixtures) {
    for (const char* name :
         {"lossy_q75.webp", "lossless_z6.webp", "lossless_alpha.webp", "lossy_alpha_raw.webp",
          "lossy_icc_exif_xmp.webp", "anim_img2webp.webp", "anim_offset_blend.webp",
          "anim_gif2webp.webp"}) {
        SCOPED_TRACE(name);
        std::string file = Fixture(std::string("webp/") + name);
        MuxInfo mux = ReadMuxInfo(FixturePath(std::string("webp/") + name));
        ZWebpFile f;
        ASSERT_TRUE(f.Parse(U8(file), Len(file)));
        const ZWebpHeaderInfo& h = f.Header();
        EXPECT_EQ(int32_t(h.width), mux.width);
        EXPECT_EQ(int32_t(h.height), mux.height);
        // Without a "Features present:" line the text is empty and each lookup is false, as a
        // plain image needs.
        auto has = [&](const char* feature) {
            return mux.features.find(feature) != std::string::npos;
        };
        EXPECT_EQ(h.alpha != 0, has("transparency"));
        EXPECT_EQ(h.animation != 0, has("animation"));
        EXPECT_EQ(h.icc != 0, has("ICC profile"));
        EXPECT_EQ(h.exif != 0, has("EXIF"));
        EXPECT_EQ(h.xmp != 0, has("XMP"));
        // Checks the chunk itself as well as the header flag, since the flag alone does not prove
        // that a profile is there.
        EXPECT_EQ(ZWebpFindChunk(U8(file), Len(file), "ICCP", nullptr), has("ICC profile"));
        if (!h.animation) continue;
        ZWebpAnimInfo info;
        ZWebpFrameInfo rec[4];
        ASSERT_TRUE(ZWebpReadAnimation(U8(file), Len(file), &info, rec, 4));
        EXPECT_EQ(info.canvasWidth, mux.width);
        EXPECT_EQ(info.background, mux.background);
        EXPECT_EQ(info.loopCount, mux.loop);
        ASSERT_EQ(info.frameCount, mux.frames);
        // Must stop the test on a mismatch, because the loop below indexes rows by the frame
        // count.
        ASSERT_EQ(int32_t(mux.rows.size()), mux.frames);
        for (int32_t i = 0; i < info.frameCount && i < 4; i++) {
            const MuxInfo::Frame& m = mux.rows[size_t(i)];
            EXPECT_EQ(rec[i].width, m.w);
            EXPECT_EQ(rec[i].height, m.h);
            EXPECT_EQ(rec[i].x, m.x);
            EXPECT_EQ(rec[i].y, m.y);
            EXPECT_EQ(rec[i].duration, m.duration);
            EXPECT_EQ(rec[i].blend != 0, m.blend == "yes");
            EXPECT_EQ(rec[i].dispose != 0, m.dispose == "background");
            EXPECT_EQ(rec[i].imageKind, m.compression == "lossless" ? 2 : 1);
            // Only lossy frames are compared, as they keep alpha in a separate "ALPH" chunk;
            // lossless data carries it within the image.
            if (rec[i].imageKind == 1) {
                EXPECT_EQ(rec[i].hasAlpha != 0, m.alpha == "yes");
            }
        }
    }
}

} // namespace
