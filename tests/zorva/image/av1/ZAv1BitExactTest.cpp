// Decoded planes against dav1d's, bit for bit: the committed digests of
// dav1d's output (film grain off) for every stream.
#include "ZAv1TestUtil.h"
#include "ZImageTestUtil.h"
#include "ZSha256.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zav1test;

namespace {

// dav1d's layout: planes in order, one byte per sample at 8 bits, else two
// little-endian bytes.
std::string PlaneDigest(const ZAv1Image& im) {
    ZSha256 ctx;
    ZSha256::Init(&ctx);
    for (int p = 0; p < 3; p++) {
        if (im.planes[p].Size() == 0) continue;
        const uint16_t* s = reinterpret_cast<const uint16_t*>(im.planes[p].Data());
        std::string row;
        for (int y = 0; y < im.planeHeight[p]; y++) {
            row.clear();
            for (int x = 0; x < im.planeWidth[p]; x++) {
                uint16_t v = s[int64_t(y) * im.planeStride[p] + x];
                row += char(v & 0xFF);
                if (im.bitDepth > 8) row += char(v >> 8);
            }
            ZSha256::Update(&ctx, row.data(), int32_t(row.size()));
        }
    }
    ZSha256::Final(&ctx);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : ctx.state) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

} // namespace

TEST(ZAv1BitExact, PlanesEqualDav1dOnEveryStream) {
    std::istringstream in(zimage::Fixture("av1/dav1d-planes.txt"));
    std::string name, digest;
    int checked = 0;
    while (in >> name >> digest) {
        SCOPED_TRACE(name);
        DecodeLook look = Decode(zimage::Fixture("av1/" + name));
        ASSERT_TRUE(look.ok);
        EXPECT_EQ(PlaneDigest(look.image), digest)
            << "first difference: " << FirstDivergence("av1/" + name, look.image);
        checked++;
    }
    EXPECT_GE(checked, 40);
}

// The table above covers every in-loop stage: both restoration filters,
// CDEF, super-resolution and segmentation occur in its streams.
TEST(ZAv1BitExact, StreamsExerciseEveryFilter) {
    std::istringstream in(zimage::Fixture("av1/dav1d-planes.txt"));
    std::string name, digest;
    BlockCounts total;
    int superres = 0, segmented = 0;
    while (in >> name >> digest) {
        DecodeLook look = Decode(zimage::Fixture("av1/" + name));
        total.lrWiener += look.counts.lrWiener;
        total.lrSgr += look.counts.lrSgr;
        total.cdefAreas += look.counts.cdefAreas;
        superres += look.header.use_superres;
        segmented += look.header.segmentation_enabled;
    }
    EXPECT_GT(total.lrWiener, 0);
    EXPECT_GT(total.lrSgr, 0);
    EXPECT_GT(total.cdefAreas, 0);
    EXPECT_GE(superres, 3);
    EXPECT_GT(segmented, 0);
}
