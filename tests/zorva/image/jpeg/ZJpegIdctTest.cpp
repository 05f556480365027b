// The inverse DCT against a scalar model of the same integer arithmetic
// (exactly) and a double-precision transform (within one level), and both
// colour converters against their formulas.
#include "ZJpegIdct.h"
#include "ZJpegColorTables.h"
#include "ZJpegRowConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// One 1-D pass over the columns of rows[8][8], as the transform defines it.
void ModelPass(int32_t m[8][8], int32_t shift, int32_t centre) {
    // Half of 1 << shift turns the flooring right shift into rounding to nearest, and the centre
    // is scaled up beforehand so that it comes out whole. For shift 18 and centre 128 the bias is
    // 33554432 + 131072.
    const int64_t bias = (int64_t(centre) << shift) + (int64_t(1) << (shift - 1));
    for (int32_t col = 0; col < 8; col++) {
        int64_t x[8];
        for (int32_t i = 0; i < 8; i++)
            x[i] = m[i][col];
        // The factor 8192 puts x[0] and x[4] on the same 13-bit fractional scale as the constants
        // in the other terms.
        int64_t a = (x[0] + x[4]) * 8192, b = (x[0] - x[4]) * 8192;
        int64_t c = x[2] * 10703 + x[6] * 4433, d = x[2] * 4433 - x[6] * 10703;
        int64_t e[4] = {a + c, b + d, b - d, a - c};
        int64_t o[4] = {
            x[1] * 11363 + x[3] * 9633 + x[5] * 6436 + x[7] * 2260,
            x[1] * 9633 - x[3] * 2260 - x[5] * 11363 - x[7] * 6436,
            x[1] * 6436 - x[3] * 11363 + x[5] * 2260 + x[7] * 9633,
            x[1] * 2260 - x[3] * 6436 + x[5] * 9633 - x[7] * 11363,
        };
        // Outputs k and 7 - k share the even half and differ only in the sign of the odd half, so
        // four steps fill the column. The inputs were copied to x first, so writing into m does
        // not disturb them.
        for (int32_t k = 0; k < 4; k++) {
            int64_t hi = (e[k] + o[k] + bias) >> shift, lo = (e[k] - o[k] + bias) >> shift;
            // The 16-bit clamp shapes the result and must stay in the first pass too. With in[1] =
            // 32767 and in[8] = -32768, row 0 comes out of that pass as -181808 and 131068;
            // clamped to -32768 and 32767 they lead to 255 for sample 0, while the unclamped
            // values would lead to 128.
            m[k][col] = int32_t(std::clamp<int64_t>(hi, -32768, 32767));
            m[7 - k][col] = int32_t(std::clamp<int64_t>(lo, -32768, 32767));
        }
    }
}

// Swaps in place. j starts above the diagonal because visiting both (i, j) and (j, i) would undo
// each swap.
void Transpose(int32_t m[8][8]) {
    for (int32_t i = 0; i < 8; i++)
        for (int32_t j = i + 1; j < 8; j++)
            std::swap(m[i][j], m[j][i]);
}

// Runs the columns, then the rows by way of a transpose, then transposes back to row order.
// Swapping the two passes could change results, since each one rounds and clamps.
void ModelIdct(const int16_t in[64], uint8_t out[64]) {
    int32_t m[8][8];
    for (int32_t i = 0; i < 64; i++)
        m[i / 8][i % 8] = in[i];
    ModelPass(m, 11, 0);
    Transpose(m);
    // The first pass leaves 2 fractional bits; this one removes them with the 13 new ones and the
    // transform's factor of 8, then adds 128. A lone DC of 80 becomes 320 after the first pass,
    // and 320 * 8192 >> 18 is 10, so the samples are 138.
    ModelPass(m, 18, 128);
    Transpose(m);
    for (int32_t i = 0; i < 64; i++)
        out[i] = uint8_t(std::clamp(m[i / 8][i % 8], 0, 255));
}

// Evaluates the defining double sum for the sample in column x and row y. Nothing is rounded or
// clamped before the end, so it is compared only on the random blocks and not on the extreme ones.
int32_t DoubleIdct(const int16_t in[64], int32_t x, int32_t y) {
    double sum = 0;
    for (int32_t v = 0; v < 8; v++)
        for (int32_t u = 0; u < 8; u++) {
            double cu = u ? 1 : M_SQRT1_2, cv = v ? 1 : M_SQRT1_2;
            sum += cu * cv * in[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                   std::cos((2 * y + 1) * v * M_PI / 16);
        }
    return std::clamp(int32_t(std::lround(sum / 4 + 128)), 0, 255);
}

// Runs both forms of the transform on the same coefficients and returns the samples. The first
// form works in place, so it gets a copy and `in` is still intact for the byte form.
std::vector<uint8_t> Transform(const int16_t in[64]) {
    int16_t block[64];
    memcpy(block, in, sizeof block);
    ZJpegIdct8x8(block);
    std::vector<uint8_t> out(64);
    for (int32_t i = 0; i < 64; i++) {
        // The range is checked before the cast, which would otherwise wrap a sample such as 256 to
        // 0 unnoticed.
        EXPECT_GE(block[i], 0);
        EXPECT_LE(block[i], 255);
        out[size_t(i)] = uint8_t(block[i]);
    }
    // The byte form gives the same samples.
    uint8_t bytes[8 * 11];
    // A stride of 11 instead of 8 shows whether output rows advance by the stride.
    ZJpegIdct8x8ToBytes(in, bytes, 11);
    for (int32_t i = 0; i < 64; i++)
        EXPECT_EQ(bytes[(i / 8) * 11 + i % 8], out[size_t(i)]);
    return out;
}

TEST(ZJpegIdct, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int16_t>> coefficients; // natural index, value
        int32_t everywhere;                                    // -1: check corners only
        int32_t first, last;                                   // samples 0 and 63
    };
    // A DC of 1016 lands exactly on 255, as 1016 / 8 + 128. In the ramp under 0 the first pass
    // gives -3600 and 1600; then (-3600 * 8192 + 1600 * 11363 + bias) >> 18 is 85 at the left
    // edge, while the right edge falls below 0 and is clamped.
    const Case cases[] = {
        {"all zero", {}, 128, 128, 128},
        {"DC 80", {{0, 80}}, 138, 138, 138},
        {"DC -1024", {{0, -1024}}, 0, 0, 0},
        {"DC 1016", {{0, 1016}}, 255, 255, 255},
        {"DC at the 16-bit limits", {{0, 32767}}, 255, 255, 255},
        {"DC at the 16-bit floor", {{0, -32768}}, 0, 0, 0},
        {"horizontal ramp under 0", {{0, -900}, {1, 400}}, -1, 85, 0},
        {"horizontal ramp over 255", {{0, 900}, {1, -400}}, -1, 171, 255},
        {"extreme AC saturates both ways", {{1, 32767}, {8, -32768}}, -1, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t in[64] = {};
        for (auto [at, v] : c.coefficients)
            in[at] = v;
        std::vector<uint8_t> out = Transform(in);
        uint8_t model[64];
        ModelIdct(in, model);
        for (int32_t i = 0; i < 64; i++) {
            EXPECT_EQ(out[size_t(i)], model[i]) << i;
            if (c.everywhere >= 0) {
                EXPECT_EQ(out[size_t(i)], c.everywhere) << i;
            }
        }
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[63], c.last);
    }
}

// The fixed seed makes a reported block number reproducible. Both forms must equal the model
// exactly, and the double transform may differ by one level.
TEST(ZJpegIdct, RandomBlocksMatchModelAndDouble) {
    std::mt19937 rng(20240601);
    int32_t worst = 0;
    for (int32_t n = 0; n < 10000; n++) {
        int16_t in[64] = {};
        in[0] = int16_t(int32_t(rng() % 2048) - 1024);
        // Fewer and smaller coefficients at higher frequencies, as in photographs.
        for (int32_t i = 1; i < 64; i++) {
            // The range halves with every second step of u + v: it is 1024 at index 1 and 8 at
            // index 63. About one coefficient in three is then drawn from -range to range, the
            // others stay 0.
            int32_t u = i % 8, v = i / 8, range = 1024 >> ((u + v) / 2);
            if (rng() % 3 == 0) in[i] = int16_t(int32_t(rng() % uint32_t(2 * range + 1)) - range);
        }
        int16_t block[64];
        memcpy(block, in, sizeof block);
        ZJpegIdct8x8(block);
        uint8_t model[64], bytes[64];
        ModelIdct(in, model);
        ZJpegIdct8x8ToBytes(in, bytes, 8);
        for (int32_t i = 0; i < 64; i++) {
            ASSERT_EQ(block[i], model[i]) << "block " << n << " sample " << i;
            ASSERT_EQ(bytes[i], model[i]) << "block " << n << " sample " << i;
            int32_t d = std::abs(block[i] - DoubleIdct(in, i % 8, i / 8));
            worst = std::max(worst, d);
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(ZJpegIdct, PassMatchesModelWithSaturation) {
    std::mt19937 rng(99);
    for (int32_t n = 0; n < 2000; n++) {
        // Odd n uses the second pass's parameters and even n the first's. The value range below
        // switches on n % 4, so both parameter sets meet both the full and the small range.
        int32_t shift = n % 2 ? 18 : 11, centre = n % 2 ? 128 : 0;
        int32_t m[8][8];
        // _mm_load_si128 and _mm_store_si128 require 16-byte alignment.
        alignas(16) int16_t lanes[64];
        for (int32_t i = 0; i < 64; i++) {
            // Full 16-bit range half of the time: the packing saturates.
            int32_t v = n % 4 < 2 ? int32_t(rng() % 65536) - 32768 : int32_t(rng() % 4096) - 2048;
            m[i / 8][i % 8] = v;
            lanes[i] = int16_t(v);
        }
        // Each register holds one row, so a lane is a column, which is the direction ModelPass
        // works in.
        __m128i rows[8];
        for (int32_t i = 0; i < 8; i++)
            rows[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8 * i));
        ZJpegIdctPass(rows, shift, centre);
        ModelPass(m, shift, centre);
        for (int32_t i = 0; i < 8; i++)
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8 * i), rows[i]);
        for (int32_t i = 0; i < 64; i++)
            ASSERT_EQ(lanes[i], m[i / 8][i % 8]) << n << " " << i;
    }
}

uint8_t Sat(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// The factors have 6 fractional bits and 32 is the rounding half. Y 0 with Cr 255 gives (90 * 127
// + 32) >> 6 = 179 for red.
void RowFormula(int32_t y, int32_t cb, int32_t cr, uint8_t* out) {
    cb -= 128;
    cr -= 128;
    out[0] = Sat(y + ((90 * cr + 32) >> 6));
    // The sum is rounded before it is subtracted, which decides ties: a sum of exactly 32 takes 1
    // from y.
    out[1] = Sat(y - ((22 * cb + 46 * cr + 32) >> 6));
    out[2] = Sat(y + ((113 * cb + 32) >> 6));
    out[3] = 255;
}

TEST(ZJpegRowConvert, EveryWidthMatchesTheFormula) {
    std::mt19937 rng(5);
    for (int32_t halved = 0; halved < 2; halved++)
        for (int32_t width = 1; width <= 40; width++) {
            SCOPED_TRACE(width);
            std::vector<uint8_t> y(static_cast<size_t>(width));
            std::vector<uint8_t> cb = y, cr = y;
            for (int32_t i = 0; i < width; i++) {
                // Extremes often, so saturation is exercised in the vector steps too.
                y[size_t(i)] = uint8_t(rng() % 3 == 0 ? (rng() % 2) * 255 : rng());
                cb[size_t(i)] = uint8_t(rng() % 3 == 0 ? (rng() % 2) * 255 : rng());
                cr[size_t(i)] = uint8_t(rng());
            }
            // One byte past the row must stay untouched.
            std::vector<uint8_t> out(size_t(width) * 4 + 1, 0xA5);
            ZJpegYCbCrRowToRgba(y.data(), cb.data(), cr.data(), out.data(), width, halved != 0);
            for (int32_t x = 0; x < width; x++) {
                // With halved chroma, pixels 0 and 1 share sample 0, and an odd width uses its
                // last chroma sample for one pixel.
                int32_t c = halved ? x / 2 : x;
                uint8_t want[4];
                RowFormula(y[size_t(x)], cb[size_t(c)], cr[size_t(c)], want);
                ASSERT_EQ(0, memcmp(&out[size_t(x) * 4], want, 4)) << "pixel " << x;
            }
            EXPECT_EQ(out.back(), 0xA5);
        }
}

// Two rows over one chroma row give the bytes of two single-row calls, at
// every width (vector steps and the rest) and both halvings.
TEST(ZJpegRowConvert, RowPairsMatchSingleRows) {
    std::mt19937 rng(11);
    for (int32_t halved = 0; halved < 2; halved++)
        for (int32_t width = 1; width <= 70; width++) {
            SCOPED_TRACE(width);
            std::vector<uint8_t> y0(static_cast<size_t>(width)), y1 = y0, cb = y0, cr = y0;
            for (std::vector<uint8_t>* v : {&y0, &y1, &cb, &cr})
                for (uint8_t& b : *v)
                    b = uint8_t(rng() % 3 == 0 ? (rng() % 2) * 255 : rng());
            std::vector<uint8_t> want0(size_t(width) * 4 + 1, 0xA5), want1 = want0;
            std::vector<uint8_t> got0 = want0, got1 = want0;
            ZJpegYCbCrRowToRgba(y0.data(), cb.data(), cr.data(), want0.data(), width, halved);
            ZJpegYCbCrRowToRgba(y1.data(), cb.data(), cr.data(), want1.data(), width, halved);
            ZJpegYCbCrRowPairToRgba(y0.data(), y1.data(), cb.data(), cr.data(), got0.data(),
                                    got1.data(), width, halved);
            // Whole vectors are compared, so the guard byte behind each row counts as well.
            EXPECT_EQ(got0, want0);
            EXPECT_EQ(got1, want1);
        }
}

TEST(ZJpegRowConvert, ConvertersAgreeWithinOneLevel) {
    struct Case {
        int32_t y, cb, cr;
        uint32_t row, table; // R | G << 8 | B << 16
    };
    // In the second case the two converters are expected to differ, 179 against 178, which pins
    // the one level of tolerance.
    const Case cases[] = {
        {128, 128, 128, 0x808080, 0x808080},
        {0, 128, 255, 179, 178},
    };
    for (const Case& c : cases) {
        uint8_t y = uint8_t(c.y), cb = uint8_t(c.cb), cr = uint8_t(c.cr), out[4];
        ZJpegYCbCrRowToRgba(&y, &cb, &cr, out, 1, false);
        EXPECT_EQ(uint32_t(out[0] | out[1] << 8 | out[2] << 16), c.row);
        EXPECT_EQ(ZJpegYCbCrToRgb(c.y, c.cb, c.cr), c.table);
    }
    // The steps 5 and 3 still reach 255 for y and cb; cr stops at 252, and its 255 is covered by
    // the second case above.
    for (int32_t y = 0; y < 256; y += 5)
        for (int32_t cb = 0; cb < 256; cb += 3)
            for (int32_t cr = 0; cr < 256; cr += 7) {
                uint8_t yy = uint8_t(y), b = uint8_t(cb), r = uint8_t(cr), out[4];
                ZJpegYCbCrRowToRgba(&yy, &b, &r, out, 1, false);
                uint32_t t = ZJpegYCbCrToRgb(y, cb, cr);
                for (int32_t i = 0; i < 3; i++)
                    ASSERT_LE(std::abs(int32_t(out[i]) - int32_t(t >> (8 * i) & 255)), 1)
                        << y << " " << cb << " " << cr;
            }
}

} // namespace
