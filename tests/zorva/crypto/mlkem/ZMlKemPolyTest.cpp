/*
 * Checks ML-KEM polynomial arithmetic and coefficient encodings against slow reference
 * computations done in the tests. Random polynomials pass through the forward transform, the
 * product and the inverse transform, and must equal a direct product modulo X^256 + 1. Compression
 * is compared with exact integer rounding over all coefficients 0 to kQ - 1. Seeds are fixed, so a
 * failure repeats.
 */
#include "ZMlKemPoly.h"
#include "ZMlKemCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace ZMlKem768;

// In C++ the remainder takes the sign of a, so kQ is added and reduced again to land in 0 to kQ -
// 1: -1 stays -1, then becomes kQ - 1.
int32_t Mod(int64_t a) {
    return int32_t(((a % kQ) + kQ) % kQ);
}

ZMlKemPoly RandomPoly(std::mt19937& rng) {
    ZMlKemPoly f;
    for (auto& x : f.c)
        x = int16_t(rng() % kQ);
    return f;
}

TEST(ZMlKemPoly, ReduceIsCanonicalOverTheWholeInputRange) {
    for (int32_t a = -kQ * kQ; a <= kQ * kQ; ++a) {
        if (Reduce(a) != Mod(a)) {
            ADD_FAILURE() << a;
            return;
        }
    }
}

TEST(ZMlKemPoly, TransformProductEqualsNegacyclicSchoolbook) {
    std::mt19937 rng(109);
    for (int round = 0; round < 20; ++round) {
        const ZMlKemPoly a = RandomPoly(rng), b = RandomPoly(rng);
        // Sums need 64 bits: 256 products of up to 3328 * 3328 reach about 2.8 billion, past the
        // int32_t range.
        int64_t expected[256] = {};
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j) {
                const int64_t p = int64_t(a.c[i]) * b.c[j];
                if (i + j < 256)
                    expected[i + j] += p;
                else
                    expected[i + j - 256] -= p; // X^256 = -1
            }
        ZMlKemPoly fa = a, fb = b, prod;
        Ntt(&fa);
        Ntt(&fb);
        PolyMulNtt(&prod, &fa, &fb);
        InvNtt(&prod);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(prod.c[i], Mod(expected[i])) << i;

        ZMlKemPoly back = a;
        Ntt(&back);
        InvNtt(&back);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(back.c[i], a.c[i]);
    }
}

TEST(ZMlKemPoly, AddAndSubWrapAroundQ) {
    ZMlKemPoly a, b, s, d;
    for (int i = 0; i < 256; ++i) {
        // The values make both operations cross the boundary: at i = 1 the sum is 3327 + 13 =
        // 3340, which wraps to 11, and at i = 0 the difference is 0 - 3328, which wraps to 1.
        a.c[i] = int16_t(kQ - 1 - i);
        b.c[i] = int16_t(i * 13);
    }
    PolyAdd(&s, &a, &b);
    PolySub(&d, &b, &a);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(s.c[i], Mod(a.c[i] + b.c[i]));
        EXPECT_EQ(d.c[i], Mod(b.c[i] - a.c[i]));
    }
}

// Compress_d(x) = round(2^d * x / q) mod 2^d, in exact integer arithmetic.
uint32_t ExactCompress(int x, int d) {
    // Doubling and adding kQ before dividing by 2 * kQ rounds to nearest. For d = 1, x = 833 gives
    // 6661 / 6658 = 1, while x = 2497 gives 13317 / 6658 = 2, which the mask turns into 0.
    const int64_t num = (int64_t(x) << d) * 2 + kQ;
    return uint32_t(num / (2 * kQ)) & ((1u << d) - 1);
}

TEST(ZMlKemCodec, CompressionsMatchExactRounding) {
    for (int x = 0; x < kQ; ++x) {
        ASSERT_EQ(Compress10(int16_t(x)), ExactCompress(x, 10)) << x;
        ASSERT_EQ(Compress4(int16_t(x)), ExactCompress(x, 4)) << x;
        ASSERT_EQ(Compress1(int16_t(x)), ExactCompress(x, 1)) << x;
        ASSERT_EQ(Compress1(int16_t(x)), x >= 833 && x <= 2496 ? 1u : 0u) << x;
    }
}

TEST(ZMlKemCodec, EncodingsRoundTrip) {
    std::mt19937 rng(4);
    uint8_t bytes[384];
    for (auto& x : bytes)
        x = uint8_t(rng());
    // Decompress then compress is the identity on 10- and 4-bit strings.
    ZMlKemPoly f;
    uint8_t again[384];
    ByteDecode10(bytes, &f);
    CompressEncode10(&f, again);
    // The compared sizes are 256 coefficients times the bit width: 10 bits give 320 bytes, 4 bits
    // give 128 and 1 bit gives 32.
    EXPECT_EQ(0, memcmp(bytes, again, 320));
    ByteDecode4(bytes, &f);
    CompressEncode4(&f, again);
    EXPECT_EQ(0, memcmp(bytes, again, 128));
    MessageToPoly(bytes, &f);
    PolyToMessage(&f, again);
    EXPECT_EQ(0, memcmp(bytes, again, 32));

    const ZMlKemPoly g = RandomPoly(rng);
    ByteEncode12(&g, again);
    ByteDecode12(again, &f);
    EXPECT_EQ(0, memcmp(f.c, g.c, sizeof f.c));
    EXPECT_EQ(again[0], uint8_t(g.c[0]));
    // Two 12-bit coefficients share three bytes: the middle one holds the top four bits of the
    // first in its low half and the bottom four of the second in its high half.
    EXPECT_EQ(again[1], uint8_t((g.c[0] >> 8) | (g.c[1] << 4)));

    uint8_t ones[384];
    memset(ones, 0xff, sizeof ones);
    ByteDecode12(ones, &f);
    EXPECT_EQ(f.c[0], 4095 - kQ); // out-of-range values are reduced
}

} // namespace
