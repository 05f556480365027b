#include "ZRandom.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A scripted generator: each draw fills with the next byte value of the
// script (all bytes equal), or fails when the script says -1.
std::vector<int> gScript;
int gDraws;

bool ScriptedDraw(void* buffer, int32_t length) {
    int value = gDraws < static_cast<int>(gScript.size()) ? gScript[gDraws] : 0x11;
    ++gDraws;
    if (value < 0) return false;
    memset(buffer, value, static_cast<size_t>(length));
    static_cast<uint8_t*>(buffer)[0] ^= static_cast<uint8_t>(value >> 8); // 0x1xx: not stuck
    return true;
}

TEST(ZRandom, RedrawsStuckOutputOnce) {
    struct Case {
        int32_t length;
        std::vector<int> script;
        bool ok;
        int draws;
    } cases[] = {
        {31, {0x42}, true, 1},        // too short to be judged stuck
        {32, {0x42, 0x1ff}, true, 2}, // stuck, then fine
        {32, {0x42, 0x42}, false, 2}, // stuck twice: no third draw
        {32, {0x42, -1}, false, 2},   // stuck, then the generator fails
        {32, {-1}, false, 1},         // failure is not retried
        {64, {0x1ff}, true, 1},
    };
    for (const Case& c : cases) {
        gScript = c.script;
        gDraws = 0;
        std::vector<uint8_t> buf(c.length, 0xee);
        EXPECT_EQ(ZRandom::FillWith(ScriptedDraw, buf.data(), c.length), c.ok) << c.length;
        EXPECT_EQ(gDraws, c.draws) << c.length;
        EXPECT_EQ(buf, c.ok ? buf : std::vector<uint8_t>(c.length, 0)) << c.length;
    }
}

TEST(ZRandom, RejectsBadArgumentsWithoutTouchingTheBuffer) {
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t length : {0, -1, (1 << 30) + 1}) {
        EXPECT_FALSE(ZRandom::Fill(buf, length)) << length;
        EXPECT_EQ(0, memcmp(buf, before, 8));
    }
    EXPECT_FALSE(ZRandom::Fill(nullptr, 8));
}

TEST(ZRandom, DrawsFromTheSystem) {
    std::vector<uint8_t> a(1 << 16), b(1 << 16);
    ASSERT_TRUE(ZRandom::Fill(a.data(), static_cast<int32_t>(a.size())));
    ASSERT_TRUE(ZRandom::Fill(b.data(), static_cast<int32_t>(b.size())));
    EXPECT_NE(a, b);
    // Every byte value turns up in 64 KiB of real random output.
    bool seen[256] = {};
    for (uint8_t v : a)
        seen[v] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
}

TEST(ZRandom, IsStuck) {
    std::vector<uint8_t> same(40, 7);
    EXPECT_TRUE(ZRandom::IsStuck(same.data(), 32));
    EXPECT_TRUE(ZRandom::IsStuck(same.data(), 40));
    EXPECT_FALSE(ZRandom::IsStuck(same.data(), 31));
    same[39] = 8;
    EXPECT_FALSE(ZRandom::IsStuck(same.data(), 40));
}

} // namespace
