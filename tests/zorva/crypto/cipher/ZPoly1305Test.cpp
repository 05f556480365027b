#include "ZPoly1305.h"
#include "ZCpuPaths.h"
#include "ZPoly1305Radix64.h"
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

// Feeds `msg` with `before` bytes (whole blocks) through Update, the
// following whole blocks through the scalar two-word path, and the rest
// through Update.
std::string MacRadix64(const Bytes& key, const Bytes& msg, size_t before = 0) {
    ZPoly1305 st;
    ZPoly1305::Init(&st, key.data());
    ZPoly1305::Update(&st, msg.data(), (int32_t)before);
    size_t end = before + (msg.size() - before) / 16 * 16;
    ZPoly1305Radix64 p;
    ZPoly1305Radix64::Load(&p, &st);
    for (size_t at = before; at < end; at += 16)
        ZPoly1305Radix64::Block(&p, msg.data() + at);
    ZPoly1305Radix64::Store(&p, &st);
    ZPoly1305::Update(&st, msg.data() + end, (int32_t)(msg.size() - end));
    uint8_t tag[16];
    ZPoly1305::Final(&st, tag);
    return ToHex(tag, 16);
}

// The scalar whole-block path against the published tags and the other
// backends, taking over from and handing back to them mid-message.
TEST(ZPoly1305, Radix64BlocksAgree) {
    auto records = ztest::LoadRsp(ztest::CryptoVectorsDir() + "/poly1305/rfc7539.txt");
    ASSERT_GE(records.size(), 10u);
    for (const auto& r : records) {
        std::string expect = r.Get("TAG");
        std::transform(expect.begin(), expect.end(), expect.begin(), ::tolower);
        EXPECT_EQ(MacRadix64(r.Hex("KEY"), r.Hex("MSG")), expect) << "COUNT " << r.Get("COUNT");
    }
    // Limbs at their largest: an all-ones key and message keep h near
    // 2^130 - 5 and every carry busy.
    std::mt19937 rng(64);
    Bytes random(32), data(1300);
    for (auto* v : {&random, &data})
        for (auto& b : *v)
            b = (uint8_t)rng();
    Bytes ones(32, 0xff), big(1024, 0xff);
    // r = 1 leaves h + block unmultiplied: all-ones blocks then carry the
    // fold of the bits above 2^130 through both words into the top one.
    Bytes rOne(32, 0);
    rOne[0] = 1;
    for (const Bytes* key : {&ones, &random, &rOne})
        for (const Bytes* msg : {&big, &data})
            ztest::ForEachCpuPath(ZCpu::kAvx2, [&](const std::string& path) {
                std::string ref = Mac(*key, *msg);
                for (size_t before : {0, 16, 144, 256, 512})
                    EXPECT_EQ(MacRadix64(*key, *msg, before), ref) << path << " from " << before;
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
