// Hostile inputs: every format claiming about 2^30 pixels in a tiny file,
// and an interlaced PNG inflating past its passes, fail at once with a small
// peak allocation.
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZJpegTestUtil.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

// A zlib stream of `count` zero bytes, by Python's zlib.
std::string DeflatedZeros(int64_t count) {
    return Python("import sys, zlib\nsys.stdout.buffer.write(zlib.compress(bytes(" +
                  std::to_string(count) + "), 9))\n");
}

std::string BigBmp() {
    std::string s = "BM";
    PutLe32(s, 0);
    PutLe32(s, 0);
    PutLe32(s, 0);
    PutLe32(s, 40);
    PutLe32(s, 1 << 15);
    PutLe32(s, 1 << 15);
    PutLe16(s, 1);
    PutLe16(s, 1);
    s += std::string(24, '\0');
    return s + std::string(8, '\xff') + "pixels";
}

std::string BigGif() {
    std::string s = "GIF89a";
    PutLe16(s, 0xFFFF);
    PutLe16(s, 0xFFFF);
    s += std::string("\x80\0\0"
                     "abcdef"
                     "\x2c\0\0\0\0\xff\xff\xff\xff\0\x02\x01\x44\0;",
                     25);
    return s;
}

std::string BigQoi() {
    std::string s = "qoif";
    PutBe32(s, 1 << 15);
    PutBe32(s, 1 << 15);
    s +=
        std::string("\x04\x00", 2) + std::string(4096, '\xfd') + std::string("\0\0\0\0\0\0\0\1", 8);
    return s;
}

std::string BigTga() {
    std::string s{0, 0, 2, 0, 0, 0, 0, 0};
    PutLe32(s, 0);
    PutLe16(s, 0xFFFF);
    PutLe16(s, 0xFFFF);
    return s + std::string("\x20\x20", 2) + "bgrbgr";
}

std::string BigPsd() {
    std::string s = "8BPS";
    PutBe16(s, 2);
    s += std::string(6, '\0');
    PutBe16(s, 3);
    PutBe32(s, 1 << 15);
    PutBe32(s, 1 << 15);
    PutBe16(s, 8);
    PutBe16(s, 3);
    return s + std::string(20, '\0') + std::string("\0\1", 2) + std::string(64, '\0');
}

// An icon whose PNG entry claims 2^15 x 2^15.
std::string BigIco() {
    std::string png = PngHeader(1 << 15, 1 << 15, 8, 6, 0) +
                      PngChunk("IDAT", DeflatedZeros(1 << 16)) + PngChunk("IEND", "");
    std::string s;
    PutLe16(s, 0);
    PutLe16(s, 1);
    PutLe16(s, 1);
    s += std::string(8, '\0');
    PutLe32(s, uint32_t(png.size()));
    PutLe32(s, 22);
    return s + png;
}

// A progressive JPEG whose frame header claims 65535 x 65535.
std::string BigProgressiveJpeg() {
    std::string s = zjpeg::Jpeg("prog_444");
    size_t sof = s.find("\xFF\xC2");
    s.replace(sof + 5, 4, "\xFF\xFF\xFF\xFF");
    return s;
}

// 4096 x 4096 grey Adam7 whose stream inflates to far more than its passes.
std::string OverfullAdam7() {
    return PngHeader(4096, 4096, 8, 0, 1) + PngChunk("IDAT", DeflatedZeros(64 << 20)) +
           PngChunk("IEND", "");
}

TEST(ZImageHostile, HugeClaimsFailFastWithLittleMemory) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* hint;
    } cases[] = {
        {"PNG",
         PngHeader(1 << 15, 1 << 15, 8, 6, 0) + PngChunk("IDAT", DeflatedZeros(1 << 20)) +
             PngChunk("IEND", ""),
         ""},
        {"BMP", BigBmp(), ""},
        {"GIF", BigGif(), ""},
        {"QOI", BigQoi(), ""},
        {"TGA", BigTga(), ".tga"},
        {"PSB", BigPsd(), ""},
        {"ICO", BigIco(), ""},
        {"PNG Adam7 past its passes", OverfullAdam7(), ""},
        {"JPEG", zjpeg::GreyDcFile(65535, 65535, {0}), ""},
        {"progressive JPEG", BigProgressiveJpeg(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZPeakAllocator counter;
        bool ok = true;
        double start = ztest::ThreadCpuMs();
        {
            ZSlotOverride scope(&counter);
            int32_t w = 0, h = 0;
            ZBytes px;
            ok = ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                  uint32_t(c.bytes.size()), ZString::FromCString(c.hint), &w, &h,
                                  &px);
        }
        double ms = ztest::ThreadCpuMs() - start;
        EXPECT_FALSE(ok);
        // A few copies of the input and the exact-size inflate buffer at most, far from the claim.
        EXPECT_LT(counter.peak, 40 * int64_t(c.bytes.size()) + (20 << 20)) << counter.peak;
        EXPECT_LT(ms, 2000.0);
    }
}

} // namespace
