// Colour conversion against LittleCMS's transicc on the RGB profiles of
// colord-data and icc-profiles-free, and the primaries converter's edge
// cases.
#include "ZColorManagement.h"
#include "ZColorTestUtil.h"
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace zimage;

namespace {

// The C++ standard fixes mt19937's sequence, so a count and seed give the same bytes everywhere.
// Alpha is random too, which lets the comparisons notice a conversion that touches it.
std::string RandomPixels(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string px;
    for (int i = 0; i < count * 4; ++i)
        px += char(rng() & 0xff);
    return px;
}

// Points into the string's own storage, so conversions overwrite the test's pixels in place. The
// pointer holds only until the string is resized or reassigned.
uint8_t* Writable(std::string& s) {
    return reinterpret_cast<uint8_t*>(s.data());
}

} // namespace

TEST(ZColor, IccProfilesLikeTransicc) {
    const char* profiles[] = {
        "/usr/share/color/icc/colord/AdobeRGB1998.icc",
        "/usr/share/color/icc/colord/ProPhotoRGB.icc",
        "/usr/share/color/icc/colord/WideGamutRGB.icc",
        "/usr/share/color/icc/colord/AppleRGB.icc",
        "/usr/share/color/icc/colord/BestRGB.icc",
        "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc",
        "/usr/share/color/icc/LStar-RGB.icc",
    };
    for (const char* path : profiles) {
        SCOPED_TRACE(path);
        std::string profile;
        ASSERT_TRUE(ztest::ReadFile(path, &profile));
        for (int count : {100, 300}) { // exact encoding, then the table
            std::string pixels = RandomPixels(count, uint32_t(count));
            // The reference must be computed first, because the call below overwrites pixels.
            std::string want = Transicc(path, pixels);
            EXPECT_TRUE(ZIccApplyProfile(reinterpret_cast<const uint8_t*>(profile.data()),
                                         int64_t(profile.size()), Writable(pixels), count));
            EXPECT_LE(MaxColourDifference(pixels, want), 2);
        }
    }
}

TEST(ZColor, ProfilesThatChangeNothing) {
    std::string pixels = RandomPixels(64, 5), before = pixels;
    for (const char* path :
         {"/usr/share/color/icc/colord/sRGB.icc", "/usr/share/color/icc/Gray.icc",
          "/usr/share/color/icc/ghostscript/default_cmyk.icc"}) {
        SCOPED_TRACE(path);
        std::string profile;
        // A profile that is not installed is skipped here, while the test above requires its
        // files.
        if (!ztest::ReadFile(path, &profile)) continue;
        // False reports that no conversion took place, and the bytes must be untouched as well.
        // Pixels can therefore be used again for the next profile.
        EXPECT_FALSE(ZIccApplyProfile(reinterpret_cast<const uint8_t*>(profile.data()),
                                      int64_t(profile.size()), Writable(pixels), 64));
        EXPECT_EQ(pixels, before);
    }
    // A short profile that declares a large size: its tags are read only
    // from the bytes present.
    std::string adobe;
    ASSERT_TRUE(ztest::ReadFile("/usr/share/color/icc/colord/AdobeRGB1998.icc", &adobe));
    // The tag count lies at 128 to 131 and the first tag entry at 132 to 143, so 131 cuts into the
    // count and 140 into that entry. Only the call itself is exercised: its result and the pixels
    // are not compared.
    for (size_t cut : {size_t(131), size_t(140), size_t(200), adobe.size() / 2, adobe.size() - 1}) {
        std::string shortProfile = adobe.substr(0, cut);
        ZIccApplyProfile(reinterpret_cast<const uint8_t*>(shortProfile.data()),
                         int64_t(shortProfile.size()), Writable(pixels), 64);
    }
}

TEST(ZColor, PrimariesEdgeCases) {
    // White x and y, then the pairs for red, green and blue, in the order ZColorApplyPrimaries
    // takes them.
    const double srgb[8] = {0.3127, 0.329, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    auto convert = [&](const double* c, double gamma, std::string& px) {
        return ZColorApplyPrimaries(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], gamma,
                                    Writable(px), int64_t(px.size() / 4));
    };
    // Linear data with sRGB primaries: mid-tones brighten, 128 -> about 188.
    std::string grey = std::string("\x80\x80\x80\x11", 4);
    EXPECT_TRUE(convert(srgb, 1.0, grey));
    EXPECT_NEAR(uint8_t(grey[0]), 188, 1);
    EXPECT_EQ(grey[3], '\x11');
    // sRGB primaries with gamma 1/2.2: nothing measurable to do.
    std::string pixels = RandomPixels(10, 3), before = pixels;
    // 100000 / 45455 is about 2.19998, the exponent that a PNG gAMA value of 45455 stands for.
    EXPECT_FALSE(convert(srgb, 100000.0 / 45455, pixels));
    EXPECT_EQ(pixels, before);
    // Degenerate descriptions change nothing.
    const double flat[8] = {0.3127, 0.329, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3};
    // The white point's XYZ is found by dividing by y, which is 0 here.
    const double zeroY[8] = {0.3127, 0.0, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    EXPECT_FALSE(convert(flat, 2.2, pixels));
    EXPECT_FALSE(convert(zeroY, 2.2, pixels));
    EXPECT_EQ(pixels, before);
    // Adobe RGB by its chromaticities agrees with the Adobe RGB profile.
    std::string adobe = RandomPixels(300, 9);
    std::string want = Transicc("/usr/share/color/icc/colord/AdobeRGB1998.icc", adobe);
    const double adobeRgb[8] = {0.3127, 0.329, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    EXPECT_TRUE(convert(adobeRgb, 2.19921875, adobe));
    EXPECT_LE(MaxColourDifference(adobe, want), 2);
    // 255 pixels (exact encoding) and 256 (table) differ by at most one code.
    std::string small = RandomPixels(255, 11), large = small + small.substr(0, 4);
    EXPECT_TRUE(ZColorDisplayP3ToSrgb(Writable(small), 255));
    EXPECT_TRUE(ZColorDisplayP3ToSrgb(Writable(large), 256));
    EXPECT_LE(MaxColourDifference(small, large.substr(0, small.size())), 1);
}

namespace {

// The signature must have exactly four characters, as MakeProfile appends it to the tag table
// without padding.
struct Tag {
    const char* signature;
    std::string data;
};

// Signed 16.16 fixed point, big-endian: 1.0 becomes 00 01 00 00. Going through int32_t gives
// negative values their two's complement form, so -0.5 becomes FF FF 80 00. Values must lie from
// -32768 to just under 32768.
std::string Fixed(double v) {
    std::string s;
    PutBe32(s, uint32_t(int32_t(std::lround(v * 65536))));
    return s;
}

// The type signature and four reserved bytes come before the three numbers, 20 bytes in all.
std::string Xyz(double x, double y, double z) {
    return std::string("XYZ ") + std::string(4, '\0') + Fixed(x) + Fixed(y) + Fixed(z);
}

// A parametric curve: signature, four reserved bytes, the function type, two more reserved bytes
// and the parameters. Their number is not checked against the type, so the caller must pass what
// the type needs.
std::string Para(uint16_t type, std::initializer_list<double> params) {
    std::string s = std::string("para") + std::string(4, '\0');
    PutBe16(s, type);
    s += std::string(2, '\0');
    for (double p : params)
        s += Fixed(p);
    return s;
}

// An RGB display profile with the sRGB colorants (D50) and the given tags.
std::string MakeProfile(std::vector<Tag> tags, bool withRed = true) {
    // With red added, the colorants sum to about 0.9643, 1.0 and 0.8251, the D50 white, so equal
    // channels stay grey after conversion.
    std::vector<Tag> all = {{"gXYZ", Xyz(0.3851, 0.7169, 0.0971)},
                            {"bXYZ", Xyz(0.1431, 0.0606, 0.7141)}};
    if (withRed) all.push_back({"rXYZ", Xyz(0.4361, 0.2225, 0.0139)});
    all.insert(all.end(), tags.begin(), tags.end());
    std::string header(128, '\0');
    header.replace(16, 4, "RGB ");
    header.replace(36, 4, "acsp");
    std::string table, data;
    // Tag data starts after the 128-byte header, the four-byte count and 12 bytes per tag: four
    // tags put it at 132 + 48 = 180.
    uint32_t at = uint32_t(132 + 12 * all.size());
    for (const Tag& t : all) {
        table += t.signature;
        // The offset must be taken before this tag's data is appended. The size leaves out the
        // padding below, which only keeps the next offset a multiple of four.
        PutBe32(table, at + uint32_t(data.size()));
        PutBe32(table, uint32_t(t.data.size()));
        data += t.data;
        while (data.size() % 4)
            data += '\0';
    }
    std::string count;
    PutBe32(count, uint32_t(all.size()));
    std::string profile = header + count + table + data;
    std::string size;
    PutBe32(size, uint32_t(profile.size()));
    // The total size overwrites the first four zeros of the header, so neither the length nor the
    // offsets change.
    return profile.replace(0, 4, size);
}

} // namespace

// Mid-grey through hand-made profiles: which curve each channel gets.
TEST(ZColor, IccCurveKinds) {
    // An entry count of 1 followed by 01 00, which is 256/256 = 1.0 as a gamma in 8.8 fixed point.
    std::string curvOne =
        std::string("curv") + std::string(4, '\0') + std::string("\0\0\0\x01\x01\x00", 6);
    struct Case {
        const char* what;
        std::string profile;
        bool applied;
        int want; // the grey code of 128 after conversion
    };
    // Only rTRC is given, yet all three channels are checked, so green and blue must follow red's
    // curve. Linear curves turn 128 into 188. Adding the offset 0.1 gives 0.502 + 0.1 = 0.602,
    // which sRGB encodes as about 204. Where applied is false the pixel stays at 128.
    std::vector<Case> cases = {
        {"curv gamma 1.0 in rTRC only: green and blue copy it",
         MakeProfile({{"rTRC", curvOne + std::string(2, '\0')}}), true, 188},
        {"curv of no entries is the identity",
         MakeProfile({{"rTRC", std::string("curv") + std::string(8, '\0')}}), true, 188},
        {"para 0, g 1", MakeProfile({{"rTRC", Para(0, {1.0})}}), true, 188},
        {"para 1, linear", MakeProfile({{"rTRC", Para(1, {1.0, 1.0, 0.0})}}), true, 188},
        {"para 2, offset c", MakeProfile({{"rTRC", Para(2, {1.0, 1.0, 0.0, 0.1})}}), true, 204},
        {"para 3, the sRGB curve: nothing to do",
         MakeProfile({{"rTRC", Para(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})}}),
         false, 128},
        {"para 4, linear", MakeProfile({{"rTRC", Para(4, {1.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0})}}),
         true, 188},
        {"para type 5 is not read: sRGB",
         MakeProfile({{"rTRC", Para(5, {1.0, 1, 0, 0, 0, 0, 0, 0})}}), false, 128},
        {"no rXYZ", MakeProfile({{"rTRC", Para(0, {1.0})}}, false), false, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string px = std::string("\x80\x80\x80\x42", 4);
        EXPECT_EQ(ZIccApplyProfile(reinterpret_cast<const uint8_t*>(c.profile.data()),
                                   int64_t(c.profile.size()), Writable(px), 1),
                  c.applied);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(uint8_t(px[ch]), c.want, 2) << ch;
        EXPECT_EQ(px[3], '\x42');
    }
}
