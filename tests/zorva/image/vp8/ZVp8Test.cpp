// Lossy WebP: exact Y, U and V planes against dwebp -yuv over cwebp's
// settings, RGBA against dwebp -nofancy, and hand-made frames for the
// refusals.
#include "ZImageTestUtil.h"
#include "ZWebpChunks.h"
#include "ZWebpCodecs.h"
#include "ZWebpFile.h"
#include "ZWebpTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace zimage;

namespace {

std::string ReadPath(const std::string& path) {
    return Tool("cat " + path);
}

// Sources: a smooth picture with noise and edges (odd size), a flat one
// with text-like strokes, and the sizes of the edge cases.
std::string MakeSources() {
    std::string dir = TempPath("vp8");
    Tool("mkdir -p " + dir);
    Python("import random\nfrom PIL import Image\nd='" + dir + "'\n" + R"(
r = random.Random(5)
def photo(w, h, name):
    im = Image.new('RGB', (w, h))
    im.putdata([(min(255, (x * 5 + y * 3) % 256 + r.randrange(20)), (x * y // 3) % 256,
                 255 if (x // 9 + y // 7) % 2 else r.randrange(256))
                for y in range(h) for x in range(w)])
    im.save(d + '/' + name + '.png')
photo(83, 61, 'photo')
photo(1, 1, 'one')
photo(17, 17, 'seventeen')
photo(9, 5, 'nine')
im = Image.new('RGBA', (37, 29))
im.putdata([((x * 9) % 256, (y * 11) % 256, r.randrange(256),
             0 if x < 5 else 255 if y < 6 else (x * 13 + y * 7 + r.randrange(9)) % 256)
            for y in range(29) for x in range(37)])
im.save(d + '/alpha.png')
im = Image.new('RGB', (48, 40), (240, 240, 230))
for y in range(40):
    for x in range(48):
        if (x % 11 < 2 and y > 5) or y % 13 == 0:
            im.putpixel((x, y), (10, 20, 200))
im.save(d + '/strokes.png')
)");
    return dir;
}

struct Encoding {
    const char* source;
    const char* options;
};

// Our planes and dwebp's of one cwebp encoding.
void ExpectSamePlanes(const std::string& dir, const Encoding& e, int32_t index) {
    std::string out = dir + "/e" + std::to_string(index) + ".webp";
    SCOPED_TRACE(std::string(e.source) + " " + e.options);
    Tool("cwebp -quiet " + std::string(e.options) + " " + dir + "/" + e.source + ".png -o " + out);
    std::string payload = Vp8Payload(ReadPath(out));
    ASSERT_FALSE(payload.empty());
    std::string planes = Vp8Planes(payload);
    ASSERT_FALSE(planes.empty());
    EXPECT_TRUE(planes == Tool("dwebp -quiet " + out + " -yuv -o -"));
    if (std::string(e.options).find("-f 0") == std::string::npos) return;
    EXPECT_TRUE(planes == Tool("dwebp -quiet -nofilter " + out + " -yuv -o -"));
}

std::string DecodeFileRgba(const std::string& file, int32_t* w, int32_t* h) {
    ZWebpFile f;
    ZBytes px;
    if (!f.Parse(U8(file), int32_t(file.size())) || !f.DecodeRgba(&px, w, h)) return "";
    return String(px);
}

// Our planes of the "VP8 " chunk, then, when the file has an "ALPH" chunk,
// the alpha of its RGBA: what dwebp -yuv writes.
std::string PlanesAndAlpha(const std::string& file, int32_t* w, int32_t* h) {
    std::string got = Vp8Planes(Vp8Payload(file), w, h);
    if (got.empty() || !ZWebpFindChunk(U8(file), Len(file), "ALPH", nullptr)) return got;
    std::string rgba = DecodeFileRgba(file, w, h);
    for (size_t i = 3; i < rgba.size(); i += 4)
        got.push_back(rgba[i]);
    return got;
}

// Largest difference of any byte.
int32_t MaxByteDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return 256;
    int32_t most = 0;
    for (size_t i = 0; i < a.size(); i++)
        most = std::max(most, abs(uint8_t(a[i]) - uint8_t(b[i])));
    return most;
}

} // namespace

TEST(ZVp8Decode, CommittedFixturesMatchTheirDigests) {
    // Lossy files record dwebp's planes, then its alpha plane when there is one.
    std::ifstream in(FixturePath("webp/manifest.txt"));
    std::string name, ref, sha;
    int32_t width, height, checked = 0;
    while (in >> name >> width >> height >> ref >> sha) {
        if (ref != "yuv") continue;
        SCOPED_TRACE(name);
        int32_t w = 0, h = 0;
        std::string got = PlanesAndAlpha(Fixture("webp/" + name), &w, &h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(Sha256Hex(got), sha);
        checked++;
    }
    EXPECT_EQ(checked, 4);
}

TEST(ZVp8Decode, RgbaNearDwebpPointSampled) {
    // 83 wide: ten 8-pixel groups and three pixels after them per row.
    std::string dir = MakeSources();
    for (const char* source : {"photo", "nine", "one", "strokes"}) {
        SCOPED_TRACE(source);
        std::string out = dir + "/" + source + "-rgba.webp";
        Tool("cwebp -quiet -q 70 " + dir + "/" + source + ".png -o " + out);
        std::string pam = Tool("dwebp -quiet -nofancy " + out + " -pam -o -");
        int32_t w = 0, h = 0, rw = 0, rh = 0;
        std::string want, got = DecodeFileRgba(ReadPath(out), &w, &h);
        ASSERT_TRUE(NetpbmToRgba(pam, &rw, &rh, &want));
        EXPECT_EQ(w, rw);
        EXPECT_EQ(h, rh);
        EXPECT_LE(MaxByteDifference(got, want), 2);
    }
}

TEST(ZVp8Decode, AlphaChunksAgainstDwebp) {
    // dwebp -yuv writes the alpha plane after V; the colour planes come from
    // the "VP8 " chunk, the alpha from the whole file's RGBA.
    std::string dir = MakeSources();
    int32_t i = 0;
    for (const char* method : {"0", "1"})
        for (const char* filter : {"none", "fast", "best"})
            for (const char* quality : {"100", "40"}) {
                std::string options = std::string("-q 70 -alpha_method ") + method +
                                      " -alpha_filter " + filter + " -alpha_q " + quality;
                SCOPED_TRACE(options);
                std::string out = dir + "/alpha" + std::to_string(i++) + ".webp";
                Tool("cwebp -quiet " + options + " " + dir + "/alpha.png -o " + out);
                int32_t w = 0, h = 0;
                std::string got = PlanesAndAlpha(ReadPath(out), &w, &h);
                EXPECT_TRUE(got == Tool("dwebp -quiet " + out + " -yuv -o -"));
            }
}

TEST(ZVp8Decode, PlanesExactAgainstDwebp) {
    std::string dir = MakeSources();
    const Encoding encodings[] = {
        {"photo", "-q 75"},
        {"photo", "-q 5 -m 0"},
        {"photo", "-q 100 -m 6"},
        {"photo", "-q 50 -segments 1"},
        {"photo", "-q 50 -segments 2 -sns 0"},
        {"photo", "-q 50 -segments 3 -sns 100"},
        {"photo", "-q 60 -segments 4 -sns 80 -f 100 -sharpness 0 -strong"},
        {"photo", "-q 60 -f 60 -sharpness 3 -nostrong"},
        {"photo", "-q 40 -f 80 -sharpness 7 -strong"},
        {"photo", "-q 70 -f 0"},
        {"photo", "-q 30 -partition_limit 100 -m 2"},
        {"strokes", "-q 90 -f 40 -nostrong"},
        {"strokes", "-q 20 -m 4 -segments 4"},
        {"one", "-q 80"},
        {"seventeen", "-q 80 -f 50"},
        {"nine", "-q 80"},
    };
    int32_t i = 0;
    for (const Encoding& e : encodings)
        ExpectSamePlanes(dir, e, i++);
}
