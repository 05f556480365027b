// The one-dimensional inverse transforms against double-precision models of
// the same bases, and their clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ZAv1Transform1D.h"

namespace {

enum class TransformKind { Dct, Adst, Identity };

struct TransformCase {
    TransformKind kind;
    int n;
};

// Output i of the inverse transform of x in double precision.
double Model(TransformKind kind, int n, const int32_t* x, int i) {
    const double pi = 3.14159265358979323846;
    int size = 1 << n;
    double sum = 0;
    if (kind == TransformKind::Identity) {
        const double scale[] = {0, 0, std::sqrt(2.0), 2, 2 * std::sqrt(2.0), 4, 1};
        return x[i] * scale[n];
    }
    for (int k = 0; k < size; k++) {
        double basis;
        if (kind == TransformKind::Dct)
            basis = k == 0 ? std::sqrt(0.5) : std::cos(pi * (2 * i + 1) * k / (2.0 * size));
        else if (n == 2)
            basis = 2 * std::sqrt(2.0) / 3 * std::sin(pi * (i + 1) * (2 * k + 1) / 9.0);
        else
            basis = std::sin(pi * (2 * i + 1) * (2 * k + 1) / (4.0 * size));
        sum += x[k] * basis;
    }
    return sum;
}

void Transform(TransformKind kind, int32_t* t, int n, int r) {
    if (kind == TransformKind::Dct) ZAv1InverseDct(t, n, r);
    if (kind == TransformKind::Adst) ZAv1InverseAdst(t, n, r);
    if (kind == TransformKind::Identity) ZAv1InverseIdentity(t, n);
}

class Transform1D : public testing::TestWithParam<TransformCase> {};

TEST_P(Transform1D, MatchesTheDoubleModel) {
    TransformCase c = GetParam();
    int size = 1 << c.n;
    std::mt19937 rng(1234 + c.n);
    std::uniform_int_distribution<int32_t> value(-4000, 4000);
    double worst = 0;
    for (int trial = 0; trial < 200; trial++) {
        int32_t x[64], t[64];
        for (int k = 0; k < size; k++)
            x[k] = t[k] = trial < size ? (k == trial) * 3000 : value(rng);
        Transform(c.kind, t, c.n, 24);
        // Each stage rounds by at most half a unit and every 12-bit table
        // entry is off by at most half a unit; a wrong angle or index misses
        // by thousands.
        double magnitude = 0;
        for (int k = 0; k < size; k++)
            magnitude += std::fabs(x[k]);
        double allowed = 1 + c.n + c.n * magnitude / 4096;
        for (int i = 0; i < size; i++)
            worst = std::max(worst, std::fabs(t[i] - Model(c.kind, c.n, x, i)) / allowed);
    }
    EXPECT_LE(worst, 1.0) << "kind " << int(c.kind) << " n " << c.n;
}

INSTANTIATE_TEST_SUITE_P(
    AllSizes, Transform1D,
    testing::Values(TransformCase{TransformKind::Dct, 2}, TransformCase{TransformKind::Dct, 3},
                    TransformCase{TransformKind::Dct, 4}, TransformCase{TransformKind::Dct, 5},
                    TransformCase{TransformKind::Dct, 6}, TransformCase{TransformKind::Adst, 2},
                    TransformCase{TransformKind::Adst, 3}, TransformCase{TransformKind::Adst, 4},
                    TransformCase{TransformKind::Identity, 2},
                    TransformCase{TransformKind::Identity, 3},
                    TransformCase{TransformKind::Identity, 4},
                    TransformCase{TransformKind::Identity, 5},
                    TransformCase{TransformKind::Identity, 6}));

TEST(Transform1D, ButterflyAndHadamardClampToRBits) {
    // 8-bit content clamps at 16 bits: a large DC saturates every output.
    int32_t t[8] = {1 << 20, 0, 0, 0, 0, 0, 0, 0};
    ZAv1InverseDct(t, 3, 16);
    for (int32_t v : t)
        EXPECT_EQ(v, 32767);
    int32_t h[2] = {30000, 30000};
    ZAv1Hadamard(h, 0, 1, false, 16);
    EXPECT_EQ(h[0], 32767);
    EXPECT_EQ(h[1], 0);
    int32_t a[4] = {-(1 << 22), 0, 0, 0};
    ZAv1InverseAdst(a, 2, 16);
    for (int32_t v : a)
        EXPECT_EQ(v, -32768);
}

TEST(Transform1D, Cos128FoldsEveryQuadrant) {
    for (int angle = -256; angle < 512; angle++) {
        const double pi = 3.14159265358979323846;
        EXPECT_NEAR(ZAv1Cos128(angle), 4096 * std::cos(angle * pi / 128), 0.5) << angle;
        EXPECT_NEAR(ZAv1Sin128(angle), 4096 * std::sin(angle * pi / 128), 0.5) << angle;
    }
}

TEST(Transform1D, AdstBeyond16PointsLeavesTUnchanged) {
    int32_t t[32];
    for (int i = 0; i < 32; i++)
        t[i] = i * 7 - 50;
    ZAv1InverseAdst(t, 5, 16);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(t[i], i * 7 - 50);
}

TEST(Transform1D, WalshHadamardSpreadsALosslessDcFlat) {
    // Row pass with shift 2 on the only non-zero row, then every column
    // with shift 0: a DC of 160 is a flat residual of 10.
    int32_t block[4][4] = {{160, 0, 0, 0}};
    ZAv1InverseWht(block[0], 2);
    for (int j = 0; j < 4; j++) {
        int32_t col[4] = {block[0][j], block[1][j], block[2][j], block[3][j]};
        ZAv1InverseWht(col, 0);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(col[i], 10) << i << "," << j;
    }
}

} // namespace

// The column form (16-, 8- and 4-column groups) against the one-column
// form, with values up to the 16- and 18-bit limits where it is used,
// saturating too; with and without the rounding of the outputs.
TEST(Transform1D, DctColumnsEqualsOneColumnAtATime) {
    std::mt19937 rng(99);
    for (int r : {16, 18}) {
        for (int n = 2; n <= 6; n++) {
            for (int w : {64 >> (n & 1), 28})
                for (int shift : {0, 4}) {
                    SCOPED_TRACE(testing::Message()
                                 << "n " << n << " r " << r << " w " << w << " shift " << shift);
                    int rows = 1 << n;
                    int32_t limit = 1 << (r - 1);
                    std::vector<int32_t> block(size_t(rows) * 64);
                    for (int32_t& v : block)
                        v = int32_t(rng() % uint32_t(2 * limit)) - limit;
                    std::vector<int32_t> columns = block;
                    ZAv1InverseDctColumns(columns.data(), n, w, r, shift);
                    for (int j = 0; j < w; j++) {
                        int32_t T[64];
                        for (int i = 0; i < rows; i++)
                            T[i] = block[size_t(i) * 64 + j];
                        ZAv1InverseDct(T, n, r);
                        for (int i = 0; i < rows; i++) {
                            int32_t expected = shift ? (T[i] + (1 << (shift - 1))) >> shift : T[i];
                            ASSERT_EQ(columns[size_t(i) * 64 + j], expected)
                                << "row " << i << " column " << j;
                        }
                    }
                }
        }
    }
}

// Rows eight (or fewer) at a time against one row at a time, 16-bit values.
TEST(Transform1D, DctRowsEqualsOneRowAtATime) {
    std::mt19937 rng(7);
    for (int n = 2; n <= 6; n++) {
        for (int count : {8, 3}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " rows " << count);
            std::vector<int32_t> block(size_t(count) * 64);
            for (int32_t& v : block)
                v = int32_t(rng() % 65536u) - 32768;
            std::vector<int32_t> grouped = block;
            ZAv1InverseDctRows16(grouped.data(), n, count);
            for (int k = 0; k < count; k++) {
                int32_t* T = block.data() + k * 64;
                ZAv1InverseDct(T, n, 16);
                for (int i = 0; i < (1 << n); i++)
                    ASSERT_EQ(grouped[size_t(k) * 64 + i], T[i]) << "row " << k << " value " << i;
            }
        }
    }
}
