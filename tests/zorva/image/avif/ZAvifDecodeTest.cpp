// Whole AVIF files to RGBA against the reference decoders: every committed
// avifenc file within 3 of avifdec's PNG where avifdec shows the same
// picture (it leaves clap, irot and imir to the viewer), and of
// heif-convert's where libheif interpolates alike (it repeats subsampled
// chroma and keeps premultiplied colour as stored).
#include "ZAvifFile.h"
#include "ZColorTestUtil.h"
#include "ZImageTestUtil.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

struct Rgba {
    int32_t width = 0, height = 0;
    std::string pixels;
};

// A reference decoder's PNG as RGBA (pngtopam keeps alpha; 16-bit samples
// keep their high byte).
Rgba Reference(const std::string& command, const std::string& png) {
    zimage::Tool(command + " >/dev/null 2>&1");
    Rgba r;
    std::string pam = zimage::Tool("pngtopam -alphapam '" + png + "'");
    EXPECT_TRUE(zimage::NetpbmToRgba(pam, &r.width, &r.height, &r.pixels));
    return r;
}

Rgba OursOf(const std::string& file) {
    ZBytes pixels;
    Rgba r;
    EXPECT_TRUE(ZAvifDecode(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()),
                            &pixels, &r.width, &r.height));
    r.pixels = zimage::String(pixels);
    return r;
}

Rgba Ours(const std::string& name) {
    return OursOf(zimage::Fixture("avif/" + name));
}

// Colour times alpha, as a premultiplied file stores it: un-premultiplying
// magnifies a one-step difference by 255 / alpha.
void Premultiply(Rgba* r) {
    for (size_t i = 0; i + 3 < r->pixels.size(); i += 4) {
        int a = uint8_t(r->pixels[i + 3]);
        for (size_t c = i; c < i + 3; c++)
            r->pixels[c] = char((uint8_t(r->pixels[c]) * a + 127) / 255);
    }
}

// The largest difference of any channel, or 1000 when the sizes differ.
int MaxDifference(const Rgba& a, const Rgba& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        int d = abs(int(uint8_t(a.pixels[i])) - int(uint8_t(b.pixels[i])));
        worst = d > worst ? d : worst;
    }
    return worst;
}

struct Fixture {
    std::string name, options;
    bool Has(const std::string& option) const { return options.find(option) != std::string::npos; }
};

// The committed files with their avifenc options; the ICC one carries a
// profile neither tool accepts.
std::vector<Fixture> DecodeFixtures() {
    std::vector<Fixture> files;
    std::istringstream in(zimage::Fixture("avif/manifest.txt"));
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        Fixture f = {line.substr(0, space), space == std::string::npos ? "" : line.substr(space)};
        if (!f.name.empty() && !f.Has("--icc")) files.push_back(f);
    }
    return files;
}

} // namespace

TEST(ZAvifDecode, WithinThreeOfAvifdec) {
    for (const Fixture& f : DecodeFixtures()) {
        if (f.Has("--clap") || f.Has("--irot") || f.Has("--imir")) continue;
        SCOPED_TRACE(f.name);
        std::string png = zimage::TempPath(f.name + "-avifdec.png");
        Rgba ref = Reference(
            "avifdec -d 8 '" + zimage::FixturePath("avif/" + f.name) + "' '" + png + "'", png);
        Rgba ours = Ours(f.name);
        if (f.Has("--premultiply")) {
            Premultiply(&ours);
            Premultiply(&ref);
        }
        EXPECT_LE(MaxDifference(ours, ref), 3);
    }
}

TEST(ZAvifDecode, GridAlphaAndTransformsWithinThreeOfHeifConvert) {
    int transforms = 0;
    for (const Fixture& f : DecodeFixtures()) {
        if (f.Has("-y 420") || f.Has("-y 422") || f.Has("--premultiply")) continue;
        SCOPED_TRACE(f.name);
        transforms += f.Has("--clap") + f.Has("--irot") + f.Has("--imir");
        std::string png = zimage::TempPath(f.name + "-heif.png");
        Rgba ref = Reference("heif-convert --quiet '" + zimage::FixturePath("avif/" + f.name) +
                                 "' '" + png + "'",
                             png);
        EXPECT_LE(MaxDifference(Ours(f.name), ref), 3);
    }
    EXPECT_EQ(transforms, 3);
}

// An embedded Adobe RGB profile takes the picture to sRGB as LittleCMS
// does: avifdec's coded values through transicc. Muted colours keep the
// conversion's slope near 1, so the decoders' own rounding stays within 3.
TEST(ZAvifDecode, EmbeddedProfileConvertsLikeTransicc) {
    const std::string profile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    std::string rows;
    for (int y = 0; y < 32; y++) {
        rows += '\0';
        for (int x = 0; x < 48; x++)
            rows += {char(110 + x), char(120 + y), char(130 + (x + y) / 2)};
    }
    std::string png = zimage::TempPath("icc-source.png");
    std::string avif = zimage::TempPath("icc.avif");
    zimage::WriteFile(png, zimage::MakePng(48, 32, 8, 2, 0, rows));
    zimage::Tool("avifenc -y 444 --min 0 --max 0 --icc '" + profile + "' '" + png + "' '" + avif +
                 "' >/dev/null");
    std::string decoded = zimage::TempPath("icc-avifdec.png");
    Rgba coded = Reference("avifdec -d 8 '" + avif + "' '" + decoded + "'", decoded);
    std::string file;
    ASSERT_TRUE(ztest::ReadFile(avif, &file));
    Rgba ours = OursOf(file);
    ASSERT_EQ(ours.pixels.size(), coded.pixels.size());
    EXPECT_LE(zimage::MaxColourDifference(ours.pixels, zimage::Transicc(profile, coded.pixels)), 3);
    EXPECT_GT(MaxDifference(ours, coded), 3); // the profile did change the picture
}
