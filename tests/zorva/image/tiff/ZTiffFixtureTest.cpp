// The committed TIFF, raw and colour fixtures decode through the front end to
// the expected pixels of tools/gen_tiff_fixtures.py (exact, or within the
// listed tolerance of transicc's result).
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zimage;

TEST(ZTiffFixtures, DecodeToTheirExpectedPixels) {
    std::istringstream manifest(Fixture("tiff/manifest.txt"));
    std::string name, digest;
    int32_t width = 0, height = 0, tolerance = 0, files = 0;
    while (manifest >> name >> width >> height >> tolerance >> digest) {
        SCOPED_TRACE(name);
        ++files;
        std::string bytes = Fixture("tiff/" + name);
        int32_t w = 0, h = 0;
        ZBytes pixels;
        ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     uint32_t(bytes.size()), ZString(), &w, &h, &pixels));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        if (tolerance == 0) {
            EXPECT_EQ(Sha256Hex(pixels), digest);
            continue;
        }
        std::string want = Fixture("tiff/" + name + ".rgba"), got = String(pixels);
        ASSERT_EQ(Sha256Hex(want), digest);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i]))), tolerance) << i;
    }
    EXPECT_EQ(files, 8);
}
