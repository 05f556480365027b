/*
 * Pins down the results of the constant-time compare, select, swap and lookup routines, the range
 * overlap checks and the zeroing routine; it checks values and does not measure timing. Expected
 * results come from memcmp, plain comparisons or small hand-picked arrays. Much of the coverage is
 * on argument edges: null pointers, zero and negative lengths, and flags or indexes wider than the
 * bits that count. Each test builds its own buffers, so the tests do not depend on their order.
 */
#include "ZConstTime.h"
#include "ZMemOverlap.h"
#include "ZSecureZero.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A single differing bit anywhere, including the tail bytes after the 8-byte
// words, must be seen; memcmp is the reference.
TEST(ZConstTimeCompare, EqualAndIsZeroFindEveryDifferingBit) {
    for (int len = 1; len <= 40; ++len) {
        std::vector<uint8_t> a(len, 0x5a), b(len, 0x5a), z(len, 0);
        EXPECT_TRUE(ZConstTimeEqual(a.data(), b.data(), len));
        EXPECT_TRUE(ZConstTimeIsZero(z.data(), len));
        for (int i = 0; i < len; ++i)
            for (int bit = 0; bit < 8; ++bit) {
                b[i] ^= static_cast<uint8_t>(1 << bit);
                z[i] ^= static_cast<uint8_t>(1 << bit);
                EXPECT_FALSE(ZConstTimeEqual(a.data(), b.data(), len)) << len << " " << i;
                EXPECT_FALSE(ZConstTimeIsZero(z.data(), len)) << len << " " << i;
                // Undoing both flips leaves exactly one differing bit in the next pass.
                b[i] = a[i];
                z[i] = 0;
            }
    }
}

// Zero length counts as equal, or as all zero, even with null pointers. A negative length or a
// null pointer with a positive length gives false, even when a buffer is compared with itself.
TEST(ZConstTimeCompare, ArgumentRules) {
    uint8_t x[4] = {1, 2, 3, 4}, zero[4] = {};
    EXPECT_TRUE(ZConstTimeEqual(nullptr, nullptr, 0));
    EXPECT_FALSE(ZConstTimeEqual(x, x, -1));
    EXPECT_FALSE(ZConstTimeEqual(x, nullptr, 4));
    EXPECT_TRUE(ZConstTimeEqualRaw(nullptr, nullptr, 0));
    EXPECT_FALSE(ZConstTimeEqualRaw(nullptr, x, 1));
    EXPECT_TRUE(ZConstTimeIsZero(nullptr, 0));
    EXPECT_FALSE(ZConstTimeIsZero(zero, -1));
    EXPECT_FALSE(ZConstTimeIsZero(nullptr, 4));
    EXPECT_TRUE(ZConstTimeIsZeroRaw(zero, 4));
    EXPECT_FALSE(ZConstTimeIsZeroRaw(nullptr, 4));
}

TEST(ZConstTimeCompare, LessMatchesBigEndianOrder) {
    std::mt19937 rng(7);
    for (int n = 0; n < 3000; ++n) {
        int len = 1 + static_cast<int>(rng() % 20);
        std::vector<uint8_t> a(len), b(len);
        for (int i = 0; i < len; ++i)
            a[i] = b[i] = static_cast<uint8_t>(rng());
        // Differ in one random byte half the time, so equal and near-equal
        // values both occur.
        if (rng() & 1) b[rng() % len] = static_cast<uint8_t>(rng());
        // memcmp orders by the first differing unsigned byte, which is big-endian numeric order
        // for equal lengths. Its sign is reduced to the 0 or 1 that ZConstTimeLess returns.
        uint32_t want = memcmp(a.data(), b.data(), len) < 0 ? 1 : 0;
        ASSERT_EQ(ZConstTimeLess(a.data(), b.data(), len), want);
    }
    // The first byte decides although the later bytes of lo are larger, so a compare that started
    // from the wrong end would fail here.
    uint8_t lo[3] = {0x01, 0xff, 0xff}, hi[3] = {0x02, 0x00, 0x00};
    EXPECT_EQ(ZConstTimeLess(lo, hi, 3), 1u);
    EXPECT_EQ(ZConstTimeLess(hi, lo, 3), 0u);
    EXPECT_EQ(ZConstTimeLess(lo, lo, 3), 0u);
    EXPECT_EQ(ZConstTimeLess(lo, hi, 0), 0u);
    EXPECT_EQ(ZConstTimeLess(nullptr, hi, 3), 0u);
}

// The flag is true when its low byte is nonzero, not just when it equals 1: 0x80 picks a, while
// 0x100 has a zero low byte and picks b.
TEST(ZConstTimeSelect, FlagUsesLowByteOnly) {
    const uint32_t a[3] = {1, 2, 0xffffffff}, b[3] = {7, 8, 9};
    const uint8_t ab[5] = {1, 2, 3, 4, 5}, bb[5] = {9, 9, 9, 9, 9};
    struct Case {
        uint32_t flag;
        bool pickA;
    } cases[] = {{0, false}, {1, true}, {0x80, true}, {0xff, true}, {0x100, false}, {0x1ff, true}};
    for (const Case& c : cases) {
        uint32_t out[3];
        uint8_t outb[5];
        ZConstTime::Select32(c.flag, out, a, b, 3);
        ZConstTime::SelectBytes(c.flag, ab, bb, outb, 5);
        EXPECT_EQ(0, memcmp(out, c.pickA ? a : b, sizeof out)) << c.flag;
        EXPECT_EQ(0, memcmp(outb, c.pickA ? ab : bb, sizeof outb)) << c.flag;

        uint64_t x[2] = {1, 2}, y[2] = {3, 4};
        ZConstTime::Swap64(c.flag, x, y, 2);
        // One word from each side is enough to tell the cases apart: a swap leaves x = {3, 4} and
        // y = {1, 2}, otherwise both keep their values.
        EXPECT_EQ(x[0], c.pickA ? 3u : 1u) << c.flag;
        EXPECT_EQ(y[1], c.pickA ? 2u : 4u) << c.flag;
    }
}

TEST(ZConstTimeSelect, NullInputZeroesOutput) {
    uint32_t a[2] = {1, 2}, out[2] = {5, 5};
    uint8_t outb[3] = {5, 5, 5};
    ZConstTime::Select32(1, out, a, nullptr, 2);
    EXPECT_EQ(out[0] | out[1], 0u);
    // The output is also the second input here, and it must still be cleared when the first input
    // is null.
    ZConstTime::SelectBytes(1, nullptr, outb, outb, 3);
    EXPECT_EQ(outb[0] | outb[1] | outb[2], 0);
    out[0] = 5;
    // A count of zero writes nothing, so the 5 stays.
    ZConstTime::Select32(1, out, a, a, 0);
    EXPECT_EQ(out[0], 5u);
}

TEST(ZConstTimeSelect, Eq32) {
    const uint32_t values[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff};
    for (uint32_t x : values)
        for (uint32_t y : values)
            EXPECT_EQ(ZConstTime::Eq32(x, y), x == y ? 1u : 0u);
}

TEST(ZConstTimeLookup, PicksRowModulo16) {
    uint32_t t32[16 * 3];
    uint64_t t64[16 * 3];
    for (int i = 0; i < 48; ++i) {
        // The entry number sits in the top byte and the low bit is set, so no two entries are
        // equal and none is zero; entry 47 is 0x2f000001 in the 32-bit table. A wrong row or a
        // cleared output cannot match by chance.
        t32[i] = 0x01000000u * static_cast<uint32_t>(i) + 1;
        t64[i] = 0x0100000000000000ull * static_cast<uint64_t>(i) + 1;
    }
    for (uint32_t index : {0u, 1u, 15u, 16u, 17u, 0xffffffffu}) {
        uint32_t o32[3];
        uint64_t o64[3];
        ZConstTime::Lookup32(t32, 3, index, o32);
        ZConstTime::Lookup64(t64, 3, index, o64);
        // Only the low four bits of the index count: 17 picks row 1, starting at entry 3, and
        // 0xffffffff picks row 15, starting at entry 45.
        EXPECT_EQ(0, memcmp(o32, t32 + 3 * (index & 15), sizeof o32)) << index;
        EXPECT_EQ(0, memcmp(o64, t64 + 3 * (index & 15), sizeof o64)) << index;
    }
    uint32_t o[2] = {7, 7};
    ZConstTime::Lookup32(nullptr, 2, 3, o);
    EXPECT_EQ(o[0] | o[1], 0u);
}

TEST(ZMemOverlap, Ranges) {
    uint8_t buf[32] = {};
    EXPECT_FALSE(ZMemOverlaps(buf, 4, buf + 4, 4)); // touching only
    EXPECT_TRUE(ZMemOverlaps(buf, 5, buf + 4, 4));
    EXPECT_TRUE(ZMemOverlaps(buf + 4, 4, buf, 5));
    EXPECT_TRUE(ZMemOverlaps(buf, 32, buf + 8, 1)); // contained
    // An empty or null range overlaps nothing, even at the same address.
    EXPECT_FALSE(ZMemOverlaps(buf, 0, buf, 4));
    EXPECT_FALSE(ZMemOverlaps(nullptr, 4, buf, 4));
    // Identical starts are accepted, as for in-place work; only a shifted overlap is reported.
    EXPECT_FALSE(ZMemOverlapsElsewhere(buf, buf, 16));
    EXPECT_TRUE(ZMemOverlapsElsewhere(buf, buf + 1, 2));
    EXPECT_TRUE(ZMemOverlapsElsewhere(buf + 1, buf, 2));
    EXPECT_FALSE(ZMemOverlapsElsewhere(buf, buf + 2, 2));
    EXPECT_FALSE(ZMemOverlapsElsewhere(buf, nullptr, 2));
}

TEST(ZSecureZero, ZeroesExactlyTheRange) {
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t len : {0, 1, 7, 8, 13, 24}) {
            uint8_t buf[48];
            memset(buf, 0xaa, sizeof buf);
            // The range starts 8 to 15 bytes in and ends at byte 39 at the latest, so there are
            // untouched bytes on both sides to reveal a write outside it.
            ZSecureZero(buf + 8 + offset, len);
            for (size_t i = 0; i < sizeof buf; ++i) {
                bool inside = i >= 8 + offset && i < 8 + offset + len;
                ASSERT_EQ(buf[i], inside ? 0 : 0xaa) << offset << " " << len << " " << i;
            }
        }
    // A null pointer with a nonzero length has to return without a write.
    ZSecureZero(nullptr, 16);
}

} // namespace
