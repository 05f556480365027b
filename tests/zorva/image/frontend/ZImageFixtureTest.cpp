// Every committed fixture decodes through the front end to the reference
// tool's pixels (the manifest holds their SHA-256), and the format sniffer
// agrees with `file`.
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

ZString HintOf(const std::string& name) {
    return ZString::FromCString(name.substr(name.rfind('.')).c_str());
}

TEST(ZImageFixtures, DecodeToTheReferencePixels) {
    std::vector<ManifestEntry> entries = Manifest();
    ASSERT_GE(entries.size(), 30u);
    for (const ManifestEntry& e : entries) {
        SCOPED_TRACE(e.name);
        std::string file = Fixture(e.name);
        int32_t w = 0, h = 0;
        ZBytes pixels;
        ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(file.data()),
                                     uint32_t(file.size()), HintOf(e.name), &w, &h, &pixels));
        EXPECT_EQ(w, e.width);
        EXPECT_EQ(h, e.height);
        ASSERT_EQ(pixels.Size(), int64_t(w) * h * 4);
        EXPECT_EQ(Sha256Hex(pixels), e.sha256);
    }
}

// `file` names the format of the same bytes (TGA has no signature: hint only).
TEST(ZImageFixtures, SnifferAgreesWithFile) {
    struct Word {
        const char* word;
        int32_t format;
    };
    static const Word kWords[] = {
        {"PNG image", kZImagePng},       {"PC bitmap", kZImageBmp},
        {"GIF image", kZImageGif},       {"QOI image", kZImageQoi},
        {"MS Windows icon", kZImageIco}, {"MS Windows cursor", kZImageIco},
        {"Photoshop", kZImagePsd},       {"Targa", -1},
    };
    for (const ManifestEntry& e : Manifest()) {
        SCOPED_TRACE(e.name);
        std::string said = Tool("file -b " + FixturePath(e.name));
        std::string file = Fixture(e.name);
        int32_t format =
            ZSniffImageFormat(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
        bool matched = false;
        for (const Word& w : kWords) {
            if (said.find(w.word) == std::string::npos) continue;
            EXPECT_EQ(format, w.format) << said;
            matched = true;
        }
        EXPECT_TRUE(matched) << said;
    }
}

} // namespace
