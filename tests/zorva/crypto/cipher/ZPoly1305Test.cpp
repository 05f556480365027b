#include "ZPoly1305.h"
#include "ZCpuPaths.h"
#include "ZRspFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using ztest::ToHex;
using Bytes = std::vector<uint8_t>;

// Feeds `msg` in pieces of `piece` bytes (0: all at once).
std::string Mac(const Bytes& key, const Bytes& msg, size_t piece = 0) {
    ZPoly1305 st;
    ZPoly1305::Init(&st, key.data());
    if (piece == 0) piece = msg.size() + 1;
    for (size_t at = 0; at < msg.size(); at += piece)
        ZPoly1305::Update(&st, msg.data() + at, (int32_t)std::min(piece, msg.size() - at));
    uint8_t tag[16];
    ZPoly1305::Final(&st, tag);
    ZPoly1305::Wipe(&st);
    return ToHex(tag, 16);
}

// RFC 7539 / 8439 Poly1305 vectors (with the limb edge cases of its
// appendix), with and without AVX2.
TEST(ZPoly1305, Rfc7539Vectors) {
    auto records = ztest::LoadRsp(ztest::CryptoVectorsDir() + "/poly1305/rfc7539.txt");
    ASSERT_GE(records.size(), 10u);
    ztest::ForEachCpuPath(ZCpu::kAvx2, [&](const std::string& path) {
        for (const auto& r : records) {
            std::string expect = r.Get("TAG");
            std::transform(expect.begin(), expect.end(), expect.begin(), ::tolower);
            EXPECT_EQ(Mac(r.Hex("KEY"), r.Hex("MSG")), expect)
                << path << " COUNT " << r.Get("COUNT");
        }
    });
}

// Piecewise updates and the AVX2 threshold: every split and both backends
// give one tag. 127..200 bytes straddle the 128-byte AVX2 entry.
TEST(ZPoly1305, PiecesAndBackendsAgree) {
    std::mt19937 rng(6);
    Bytes key(32), data(1100);
    for (auto* v : {&key, &data})
        for (auto& b : *v)
            b = (uint8_t)rng();
    for (size_t len : {0, 15, 16, 17, 64, 127, 128, 129, 200, 256, 1100}) {
        Bytes msg(data.begin(), data.begin() + (long)len);
        std::string ref;
        ztest::ForEachCpuPath(ZCpu::kAvx2, [&](const std::string& path) {
            if (ref.empty()) ref = Mac(key, msg);
            for (size_t piece : {0, 1, 15, 16, 17, 64, 130})
                EXPECT_EQ(Mac(key, msg, piece), ref)
                    << path << " length " << len << " piece " << piece;
        });
    }
    // Accumulator values near 2^130 - 5 through an all-ones key and message.
    Bytes ones(32, 0xff), big(512, 0xff);
    std::string ref;
    ztest::ForEachCpuPath(ZCpu::kAvx2, [&](const std::string& path) {
        if (ref.empty()) ref = Mac(ones, big);
        EXPECT_EQ(Mac(ones, big), ref) << path;
    });
}

TEST(ZPoly1305, ErrorsPoisonTheTag) {
    Bytes key(32, 1), msg(40, 2);
    ZPoly1305 st;
    ZPoly1305::Init(&st, key.data());
    ZPoly1305::Update(&st, msg.data(), 10);
    ZPoly1305::Update(&st, msg.data(), -1);
    ZPoly1305::Update(&st, msg.data(), 10);
    uint8_t tag[16];
    ZPoly1305::Final(&st, tag);
    EXPECT_EQ(Bytes(tag, tag + 16), Bytes(16, 0));

    ZPoly1305::Init(&st, nullptr);
    ZPoly1305::Update(&st, msg.data(), 40);
    std::fill(tag, tag + 16, 0xaa);
    ZPoly1305::Final(&st, tag);
    EXPECT_EQ(Bytes(tag, tag + 16), Bytes(16, 0));

    ZPoly1305::Init(&st, key.data());
    ZPoly1305::Update(&st, nullptr, 5);
    ZPoly1305::Final(&st, tag);
    EXPECT_EQ(Bytes(tag, tag + 16), Bytes(16, 0));
    const uint8_t* raw = (const uint8_t*)&st;
    for (size_t i = 0; i < sizeof st; i++)
        ASSERT_EQ(raw[i], 0) << "state left after Final";

    EXPECT_FALSE(ZPoly1305::TagEqual(tag, tag, 0));
    EXPECT_FALSE(ZPoly1305::TagEqual(nullptr, tag, 16));
    EXPECT_TRUE(ZPoly1305::TagEqual(tag, tag, 16));
}

} // namespace
