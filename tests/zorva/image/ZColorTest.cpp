// Colour conversion against LittleCMS's transicc on the RGB profiles of
// colord-data and icc-profiles-free, and the primaries converter's edge
// cases.
#include "ZColorManagement.h"
#include "ZColorTestUtil.h"
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace zimage;

namespace {

// Four random bytes per pixel, alpha included. The standard fixes the output of mt19937, so a seed
// gives the same pixels on every platform.
std::string RandomPixels(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string px;
    for (int i = 0; i < count * 4; ++i)
        px += char(rng() & 0xff);
    return px;
}

// The converters work in place, so this points into the string's own buffer. The pointer holds
// until the string is resized or reassigned.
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
            // Must run before the conversion, which overwrites pixels.
            std::string want = Transicc(path, pixels);
            EXPECT_TRUE(ZIccApplyProfile(reinterpret_cast<const uint8_t*>(profile.data()),
                                         int64_t(profile.size()), Writable(pixels), count));
            // Two codes of tolerance, since the two implementations round differently.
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
        // A profile that is not installed is skipped here, whereas the AdobeRGB1998 one below is
        // required.
        if (!ztest::ReadFile(path, &profile)) continue;
        EXPECT_FALSE(ZIccApplyProfile(reinterpret_cast<const uint8_t*>(profile.data()),
                                      int64_t(profile.size()), Writable(pixels), 64));
        EXPECT_EQ(pixels, before);
    }
    // A short profile that declares a large size: its tags are read only
    // from the bytes present.
    std::string adobe;
    ASSERT_TRUE(ztest::ReadFile("/usr/share/color/icc/colord/AdobeRGB1998.icc", &adobe));
    // An ICC header takes 128 bytes and a four-byte tag count follows: 131 ends inside the count
    // and 140 inside the first tag entry. The return value is not checked, as a cut may or may not
    // leave a usable profile.
    for (size_t cut : {size_t(131), size_t(140), size_t(200), adobe.size() / 2, adobe.size() - 1}) {
        std::string shortProfile = adobe.substr(0, cut);
        ZIccApplyProfile(reinterpret_cast<const uint8_t*>(shortProfile.data()),
                         int64_t(shortProfile.size()), Writable(pixels), 64);
    }
}

TEST(ZColor, PrimariesEdgeCases) {
    const double srgb[8] = {0.3127, 0.329, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    // The eight numbers are x and y of white, red, green and blue, in that order. gamma is the
    // decoding exponent, so 1.0 means linear data. The result tells whether the pixels were
    // converted.
    auto convert = [&](const double* c, double gamma, std::string& px) {
        return ZColorApplyPrimaries(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], gamma,
                                    Writable(px), int64_t(px.size() / 4));
    };
    // Linear data with sRGB primaries: mid-tones brighten, 128 -> about 188.
    std::string grey = std::string("\x80\x80\x80\x11", 4);
    EXPECT_TRUE(convert(srgb, 1.0, grey));
    // 128 / 255 is 0.502, which the sRGB curve encodes as about 0.737, and 0.737 * 255 is 188.
    EXPECT_NEAR(uint8_t(grey[0]), 188, 1);
    // Alpha is not a colour and must come through unchanged.
    EXPECT_EQ(grey[3], '\x11');
    // sRGB primaries with gamma 1/2.2: nothing measurable to do.
    std::string pixels = RandomPixels(10, 3), before = pixels;
    // 45455 is 1/2.2 times 100000, the way a PNG gAMA chunk stores it, so the exponent is 2.19998
    // and not exactly 2.2.
    EXPECT_FALSE(convert(srgb, 100000.0 / 45455, pixels));
    EXPECT_EQ(pixels, before);
    // Degenerate descriptions change nothing.
    const double flat[8] = {0.3127, 0.329, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3};
    // Converting a chromaticity to XYZ divides by y, so a white point with y = 0 has no usable
    // result. In flat the three primaries are one point, which leaves a matrix that cannot be
    // inverted.
    const double zeroY[8] = {0.3127, 0.0, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    EXPECT_FALSE(convert(flat, 2.2, pixels));
    EXPECT_FALSE(convert(zeroY, 2.2, pixels));
    EXPECT_EQ(pixels, before);
    // Adobe RGB by its chromaticities agrees with the Adobe RGB profile.
    std::string adobe = RandomPixels(300, 9);
    // Taken from the untouched pixels, before convert changes them in place.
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
