/*
 * Checks how a big number stores, measures, compares and releases its big-endian magnitude. Most
 * tests go through SetBytes, which normalises its input. RawNum instead lays out the block by
 * hand, to reach states such as leading zeros and a set sign word.
 */
#include "ZBigNum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void Set(ZBigNum* n, std::vector<uint8_t> bytes) {
    ASSERT_TRUE(ZBigNum::SetBytes(n, bytes.data(), int32_t(bytes.size())));
}

TEST(ZBigNum, SetBytesDropsLeadingZerosAndKeepsOneForZero) {
    ZBigNum a;
    Set(&a, {0, 0, 0x2a});
    EXPECT_EQ(ZBigNum::ByteLength(&a), 1);
    // The capacity follows the stripped length, 1, not the 3 bytes passed in.
    EXPECT_EQ(a.block[2], 1); // capacity
    EXPECT_EQ(a.magnitude[0], 0x2a);
    EXPECT_EQ(ZBigNum::BitLength(&a), 6);

    Set(&a, {0, 0, 0});
    EXPECT_EQ(ZBigNum::ByteLength(&a), 1);
    EXPECT_EQ(ZBigNum::BitLength(&a), 0);
    const uint8_t* p = nullptr;
    int32_t len = 0;
    EXPECT_FALSE(ZBigNum::GetMagnitude(&a, &p, &len)); // zero has no magnitude
}

TEST(ZBigNum, RefusedSetKeepsTheOldValue) {
    ZBigNum a;
    // 0x0100 has 2 bytes and 9 significant bits; both must survive the four refused calls below.
    Set(&a, {0x01, 0x00});
    const uint8_t byte = 7;
    EXPECT_FALSE(ZBigNum::SetBytes(&a, nullptr, 1));
    EXPECT_FALSE(ZBigNum::SetBytes(&a, &byte, 0));
    EXPECT_FALSE(ZBigNum::SetBytes(&a, &byte, -1));
    EXPECT_FALSE(ZBigNum::SetBytes(&a, &byte, ZBigNum::kMaxBytes + 1));
    EXPECT_EQ(ZBigNum::ByteLength(&a), 2);
    EXPECT_EQ(ZBigNum::BitLength(&a), 9);
}

TEST(ZBigNum, EmptyAndClear) {
    ZBigNum a;
    EXPECT_TRUE(ZBigNum::IsEmpty(&a));
    EXPECT_EQ(ZBigNum::ByteLength(&a), 0);
    EXPECT_EQ(ZBigNum::SignFlag(&a), 0);
    EXPECT_EQ(ZBigNum::BitLength(&a), 0);
    ZBigNum::Clear(&a); // an empty number is left alone
    Set(&a, {5});
    ZBigNum::Clear(&a);
    EXPECT_TRUE(ZBigNum::IsEmpty(&a));
    EXPECT_EQ(a.magnitude, nullptr);
}

// A number as it can arrive from elsewhere: leading zeros kept in the block,
// any sign word. The block lives in the fixture, not on the heap.
struct RawNum {
    std::vector<int32_t> storage;
    ZBigNum num;
    // Three header words, then the bytes rounded up to whole words: 5 bytes need 3 + 2 = 5 words.
    RawNum(std::vector<uint8_t> bytes, int32_t sign) : storage(3 + (bytes.size() + 3) / 4) {
        storage[0] = sign;
        storage[1] = storage[2] = int32_t(bytes.size());
        num.block = storage.data();
        num.magnitude = reinterpret_cast<uint8_t*>(storage.data() + 3);
        std::copy(bytes.begin(), bytes.end(), num.magnitude);
    }
    // Detaches the block before num is destroyed, because storage owns that memory.
    ~RawNum() { num.block = nullptr; }
};

TEST(ZBigNum, Comparisons) {
    struct Case {
        std::vector<uint8_t> a;
        int32_t signA;
        std::vector<uint8_t> b;
        int32_t signB;
        int magnitude, value;
    };
    // The last two columns differ once signs count: -2 against 1 has the larger magnitude but the
    // smaller value, giving 1 and -1.
    const Case cases[] = {
        {{0x00, 0x05}, 0, {0x05}, 0, 0, 0},
        {{0x00, 0x00}, 0, {0x00}, 1, 0, 0}, // zeros are equal whatever the sign
        {{0x01, 0x00}, 0, {0xff}, 0, 1, 1},
        {{0x02}, 1, {0x01}, 0, 1, -1},
        {{0x02}, 1, {0x03}, 1, -1, 1},
        {{0x00}, 0, {0x01}, 1, -1, 1},
        {{0x12, 0x34}, 0, {0x12, 0x35}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        RawNum a(c.a, c.signA), b(c.b, c.signB);
        EXPECT_EQ(ZBigNum::CompareMagnitude(&a.num, &b.num), c.magnitude);
        EXPECT_EQ(ZBigNum::Compare(&a.num, &b.num), c.value);
        // Swapping the operands must flip the result, so each row also covers the opposite order.
        EXPECT_EQ(ZBigNum::Compare(&b.num, &a.num), -c.value);
    }
}

TEST(ZBigNum, GetMagnitudeRefusesNegative) {
    RawNum a({0x00, 0x09}, 1);
    const uint8_t* p = nullptr;
    int32_t len = 0;
    EXPECT_FALSE(ZBigNum::GetMagnitude(&a.num, &p, &len));
    // Clears the sign through the shared storage, showing that the sign alone caused the refusal.
    a.storage[0] = 0;
    ASSERT_TRUE(ZBigNum::GetMagnitude(&a.num, &p, &len));
    EXPECT_EQ(len, 1);
    EXPECT_EQ(*p, 9);
}

} // namespace
