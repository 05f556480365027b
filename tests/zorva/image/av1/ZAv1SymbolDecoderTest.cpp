// The symbol decoder and CDF adaptation against the standard's processes
// written out plainly here.
#include "ZAv1SymbolDecoder.h"
#include "ZAv1CdfContext.h"
#include "ZAv1DefaultCdfs.h"
#include "ZAv1SymbolInline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Drives the symbol readers with random bytes and checks them step by step against slow models
// that follow the same arithmetic one bit and one entry at a time. ModelAdapt stands in for CDF
// adaptation, ModelDecoder for the arithmetic decoder, and BoolSource for the codes built from
// single bools. Symbols, decoder state and CDFs are compared after every read, so a failure points
// to the first step that diverges. Model and decoder must see the same sequence of calls, since
// each read changes the state that the next one starts from. Further tests pin down very short
// tiles, the adaptation counter, frozen CDFs and the choice of default tables.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rnd(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(rnd());
    return out;
}

// A valid CDF of N symbols with a counter.
std::vector<uint16_t> RandomCdf(int N, std::mt19937& rnd) {
    // N - 1 rising boundaries are followed by the fixed end 32768 and then by the adaptation
    // counter, so the array has N + 1 entries.
    std::vector<uint16_t> cdf(N + 1);
    std::vector<int> cuts;
    while (int(cuts.size()) < N - 1) {
        // Cuts lie in 1 to 32767 and repeats are drawn again. Two equal neighbours, or a cut at 0
        // or 32768, would leave a symbol with no probability.
        int v = 1 + int(rnd() % 32767);
        bool dup = false;
        for (int c : cuts)
            dup |= c == v;
        if (!dup) cuts.push_back(v);
    }
    std::sort(cuts.begin(), cuts.end());
    for (int i = 0; i < N - 1; i++)
        cdf[i] = uint16_t(cuts[i]);
    cdf[N - 1] = 32768;
    // Starting counters from 0 to 32 reach every adaptation rate without a long warm-up.
    cdf[N] = uint16_t(rnd() % 33);
    return cdf;
}

// The standard's update loop, entry by entry.
void ModelAdapt(uint16_t* cdf, int symbol, int N) {
    // Ends as the base-2 logarithm of N rounded down: 1 for N = 2 or 3, 2 for 4 to 7, 4 for 16.
    int log2N = 0;
    while ((2 << log2N) <= N)
        log2N++;
    // The rate runs from 4, for two symbols and a fresh counter, to 7, for four or more symbols
    // and a counter of 32. A higher rate means smaller steps.
    int rate = 3 + (cdf[N] > 15) + (cdf[N] > 31) + std::min(log2N, 2);
    int tmp = 0;
    for (int i = 0; i < N - 1; i++) {
        // The target is 0 for entries before the symbol and 32768 from the symbol on. With N = 4
        // and symbol 2, entries 0 and 1 fall and entry 2 rises, which widens the share of symbol
        // 2.
        tmp = i == symbol ? 1 << 15 : tmp;
        // The two branches keep the difference non-negative, so the shift rounds the step towards
        // zero in both directions. At rate 6 an entry of 16384 moves by 256 either way.
        if (tmp < cdf[i])
            cdf[i] -= uint16_t((cdf[i] - tmp) >> rate);
        else
            cdf[i] += uint16_t((tmp - cdf[i]) >> rate);
    }
    cdf[N] += cdf[N] < 32;
}

} // namespace

TEST(ZAv1Symbol, AdaptationEqualsTheEntryByEntryUpdate) {
    std::mt19937 rnd(5);
    for (int N = 2; N <= 16; N++) {
        for (int round = 0; round < 200; round++) {
            std::vector<uint16_t> fast = RandomCdf(N, rnd), model = fast, scalar = fast;
            // Forty updates take any starting counter to 32, so every run passes through the rate
            // changes still ahead of it and ends at the slowest rate.
            for (int step = 0; step < 40; step++) {
                int symbol = int(rnd() % N);
                ZAv1AdaptCdf(fast.data(), symbol, N);
                ZAv1AdaptCdfScalar(scalar.data(), symbol, N);
                ModelAdapt(model.data(), symbol, N);
                ASSERT_EQ(fast, model) << "N " << N << " step " << step;
                ASSERT_EQ(scalar, model);
            }
        }
    }
}

namespace {

// The decoding process written out plainly: bits one at a time, zeros past
// the data, the search stopping at the first boundary, renormalisation
// clamped to the bits left.
struct ModelDecoder {
    const uint8_t* data;
    int64_t size, bitPos = 0;
    int32_t value = 0, range = 0;
    // Counts the bits still unread in the tile and goes negative once the decoder has moved past
    // its end.
    int64_t maxBits = 0;

    // Takes bits from the top of each byte downwards. bitPos moves on even when the byte lies past
    // the data and a zero is supplied.
    uint32_t Bits(int n) {
        uint32_t x = 0;
        for (int i = 0; i < n; i++, bitPos++) {
            int64_t byte = bitPos >> 3;
            int bit = byte < size ? (data[byte] >> (7 - (bitPos & 7))) & 1 : 0;
            x = 2 * x + uint32_t(bit);
        }
        return x;
    }
    ModelDecoder(const uint8_t* bytes, int64_t n) : data(bytes), size(n) {
        // A tile under two bytes has fewer than 15 bits, so the shift pads the rest with zeros.
        // The window is kept inverted by the exclusive or: an empty tile starts with value 32767
        // and maxBits -15.
        int numBits = int(std::min<int64_t>(8 * size, 15));
        value = int32_t(((1u << 15) - 1) ^ (Bits(numBits) << (15 - numBits)));
        range = 1 << 15;
        maxBits = 8 * size - 15;
    }
    // Brings range back to at least 32768. A range of 5000 has its top bit at position 12, so it
    // is shifted by 3 to 40000 and three new bits are taken in.
    void Renormalize() {
        int log2 = 0;
        while ((2 << log2) <= range)
            log2++;
        int bits = 15 - log2;
        range <<= bits;
        // Only bits still left in the tile are read, none once maxBits is zero or below. The shift
        // on the next line fills the remaining places with zeros.
        int numBits = int(std::min<int64_t>(bits, std::max<int64_t>(0, maxBits)));
        uint32_t padded = Bits(numBits) << (bits - numBits);
        // Adding one, shifting and subtracting one brings in ones at the bottom: 5 shifted by 2
        // becomes 23. The exclusive or then inverts the new bits, which keeps the whole window
        // inverted as it was at the start.
        value = int32_t(padded ^ ((uint32_t(value + 1) << bits) - 1));
        // The full shift is subtracted even when fewer bits were read, so the count keeps falling
        // past the end of the data.
        maxBits -= bits;
    }
    int Symbol(const uint16_t* cdf, int N) {
        int32_t cur = range, prev;
        int symbol = -1;
        // Boundaries go down from range towards 0 and the search stops at the first one not above
        // value. For the last symbol f and the added term are both 0, so cur is 0 and the loop
        // cannot run past the CDF.
        do {
            symbol++;
            prev = cur;
            int32_t f = (1 << 15) - cdf[symbol];
            // The added term keeps at least 4 units for each symbol still to come. With range
            // 32768, a first entry of 16384 and N = 2, the boundary is 128 * 256 / 2 + 4 = 16388.
            cur = ((range >> 8) * (f >> 6) >> 1) + 4 * (N - symbol - 1);
        } while (value < cur);
        // The chosen interval becomes the new range and value is measured from its lower end. Both
        // must be updated before renormalising, which works from the reduced range.
        range = prev - cur;
        value -= cur;
        Renormalize();
        return symbol;
    }
};

// The inline reader for a symbol count known only at run time.
int ReadInline(ZAv1SymbolDecoder* d, uint16_t* cdf, int N) {
    // The symbol count is a template argument, so each run-time value needs its own call. N must
    // lie in 2 to 16, because the default branch reads with 16 symbols.
    switch (N) {
    case 2:
        return ZAv1ReadSymbolOf<2>(d, cdf);
    case 3:
        return ZAv1ReadSymbolOf<3>(d, cdf);
    case 4:
        return ZAv1ReadSymbolOf<4>(d, cdf);
    case 5:
        return ZAv1ReadSymbolOf<5>(d, cdf);
    case 6:
        return ZAv1ReadSymbolOf<6>(d, cdf);
    case 7:
        return ZAv1ReadSymbolOf<7>(d, cdf);
    case 8:
        return ZAv1ReadSymbolOf<8>(d, cdf);
    case 9:
        return ZAv1ReadSymbolOf<9>(d, cdf);
    case 10:
        return ZAv1ReadSymbolOf<10>(d, cdf);
    case 11:
        return ZAv1ReadSymbolOf<11>(d, cdf);
    case 12:
        return ZAv1ReadSymbolOf<12>(d, cdf);
    case 13:
        return ZAv1ReadSymbolOf<13>(d, cdf);
    case 14:
        return ZAv1ReadSymbolOf<14>(d, cdf);
    case 15:
        return ZAv1ReadSymbolOf<15>(d, cdf);
    default:
        return ZAv1ReadSymbolOf<16>(d, cdf);
    }
}

} // namespace

// Every reader against the plain process on random tiles, down to tiles of
// a few bytes that run past their end: the same symbols, the same decoder
// state after each, the same adapted CDFs.
TEST(ZAv1Symbol, ReadsEqualThePlainDecodingProcess) {
    const int64_t sizes[] = {0, 1, 2, 3, 5, 64, 3000};
    std::mt19937 rnd(23);
    for (int64_t size : sizes) {
        for (int frozen = 0; frozen < 2; frozen++) {
            SCOPED_TRACE(testing::Message() << "size " << size << " frozen " << frozen);
            std::vector<uint8_t> data = RandomBytes(size_t(size), uint32_t(size * 2 + frozen));
            ZAv1SymbolDecoder d;
            ZAv1InitSymbol(&d, data.data(), size, frozen);
            ModelDecoder model(data.data(), size);
            std::vector<std::vector<uint16_t>> cdfs, modelCdfs;
            // One CDF per symbol count, stored at index N - 2. The model gets a separate copy, so
            // each side adapts its own arrays.
            for (int N = 2; N <= 16; N++)
                cdfs.push_back(RandomCdf(N, rnd));
            modelCdfs = cdfs;
            for (int step = 0; step < 6000; step++) {
                // Kinds 0 and 1 read a symbol through the ordinary and the inline reader, kinds 2
                // and 3 read a bool the same two ways. Mixing them on one decoder checks that each
                // leaves the state the others expect.
                int kind = int(rnd() % 4), N = 2 + int(rnd() % 15);
                // Small counts dominate the coefficient loops.
                if (rnd() % 2) N = 2 + int(rnd() % 3);
                uint16_t* cdf = cdfs[size_t(N - 2)].data();
                uint16_t* modelCdf = modelCdfs[size_t(N - 2)].data();
                int got, want;
                if (kind >= 2) {
                    // The model reads a bool as a two-symbol read with an even split. The array is
                    // rebuilt every time and is not adapted, so the probability stays at one half.
                    uint16_t half[3] = {16384, 32768, 0};
                    got = kind == 2 ? ZAv1ReadBool(&d) : ZAv1ReadBoolInline(&d);
                    want = model.Symbol(half, 2);
                } else {
                    got = kind == 0 ? ZAv1ReadSymbol(&d, cdf, N) : ReadInline(&d, cdf, N);
                    want = model.Symbol(modelCdf, N);
                    // With updates disabled the model leaves its CDF alone, so the comparison
                    // below also proves that the decoder did not touch its own.
                    if (!frozen) ModelAdapt(modelCdf, want, N);
                }
                ASSERT_EQ(got, want) << "step " << step << " kind " << kind << " N " << N;
                ASSERT_EQ(d.SymbolValue, model.value) << step;
                ASSERT_EQ(d.SymbolRange, model.range) << step;
                ASSERT_EQ(d.SymbolMaxBits, model.maxBits) << step;
                ASSERT_EQ(cdfs[size_t(N - 2)], modelCdfs[size_t(N - 2)]) << step;
            }
        }
    }
}

TEST(ZAv1Symbol, EdgeCases) {
    // A one-byte tile: 8 bits taken, SymbolMaxBits 8 - 15.
    uint8_t one = 0xa5;
    ZAv1SymbolDecoder d;
    ZAv1InitSymbol(&d, &one, 1, false);
    EXPECT_EQ(d.SymbolMaxBits, -7);
    // The eight bits sit at the top of the 15-bit window with seven zeros below: 0xa5 << 7 is
    // 21120, which inverts to 11647.
    EXPECT_EQ(d.SymbolValue, 32767 ^ (0xa5 << 7));
    EXPECT_EQ(d.SymbolRange, 32768);

    // Past the data, bits read as zero: the one-byte tile decodes exactly
    // like the same byte followed by zeros.
    std::vector<uint8_t> padded(64, 0);
    padded[0] = one;
    ZAv1SymbolDecoder shortTile, longTile;
    ZAv1InitSymbol(&shortTile, &one, 1, false);
    ZAv1InitSymbol(&longTile, padded.data(), int64_t(padded.size()), false);
    uint16_t a[5] = {8000, 16000, 24000, 32768, 0}, b[5];
    // Each decoder adapts the CDF it is given, so the two need separate arrays with equal
    // contents.
    memcpy(b, a, sizeof(a));
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(ZAv1ReadSymbol(&shortTile, a, 4), ZAv1ReadSymbol(&longTile, b, 4)) << i;
        ASSERT_EQ(ZAv1ReadBool(&shortTile), ZAv1ReadBool(&longTile)) << i;
    }
    // The count began at -7, so a value below -14 shows that the loop really went on reading after
    // the data had run out.
    EXPECT_LT(shortTile.SymbolMaxBits, -14);

    // The counter stops at 32 and the rate with it.
    uint16_t cdf[3] = {16384, 32768, 0};
    // Symbol 1 puts the target for entry 0 at zero, so cdf[0] shrinks with every update.
    for (int i = 0; i < 40; i++)
        ZAv1AdaptCdf(cdf, 1, 2);
    EXPECT_EQ(cdf[2], 32);
    uint16_t before = cdf[0];
    ZAv1AdaptCdf(cdf, 1, 2);
    EXPECT_EQ(cdf[0], before - (before >> 6)); // rate 3 + 1 + 1 + 1

    // disable_cdf_update leaves every array as it was.
    std::vector<uint8_t> data = RandomBytes(256, 9);
    ZAv1SymbolDecoder frozen;
    ZAv1InitSymbol(&frozen, data.data(), int64_t(data.size()), true);
    uint16_t fixed[9] = {4000, 8000, 12000, 16000, 20000, 24000, 28000, 32768, 0}, copy[9];
    memcpy(copy, fixed, sizeof(fixed));
    for (int i = 0; i < 200; i++)
        ZAv1ReadSymbol(&frozen, fixed, 8);
    EXPECT_EQ(memcmp(fixed, copy, sizeof(fixed)), 0);
}

TEST(ZAv1Symbol, BaseQIndexChoosesTheCoefficientSet) {
    struct Case {
        int32_t q;
        int set;
    };
    // The pairs 20 and 21, 60 and 61, 120 and 121 stand on either side of each switch, and 0 and
    // 255 are the ends of the index range.
    const Case cases[] = {{0, 0}, {20, 0}, {21, 1}, {60, 1}, {61, 2}, {120, 2}, {121, 3}, {255, 3}};
    // The same context is reused for all cases, so each initialisation must overwrite what the
    // previous one left.
    ZAv1CdfContext c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.q);
        ZAv1InitCdfs(&c, k.q);
        EXPECT_EQ(memcmp(c.TxbSkipCdf, Default_Txb_Skip_Cdf[k.set], sizeof(c.TxbSkipCdf)), 0);
        EXPECT_EQ(memcmp(c.CoeffBaseCdf, Default_Coeff_Base_Cdf[k.set], sizeof(c.CoeffBaseCdf)), 0);
        EXPECT_EQ(memcmp(c.CoeffBrCdf[3], Default_Coeff_Br_Cdf[k.set][3], sizeof(c.CoeffBrCdf[3])),
                  0);
    }
}

TEST(ZAv1Symbol, BoolIsTheHalfProbabilitySymbol) {
    std::vector<uint8_t> data = RandomBytes(512, 11);
    ZAv1SymbolDecoder x, y;
    ZAv1InitSymbol(&x, data.data(), int64_t(data.size()), false);
    ZAv1InitSymbol(&y, data.data(), int64_t(data.size()), false);
    for (int i = 0; i < 3000; i++) {
        // Rebuilding the array for every read means that no change made to it can reach the next
        // symbol.
        uint16_t half[3] = {16384, 32768, 0};
        ASSERT_EQ(ZAv1ReadBool(&x), ZAv1ReadSymbol(&y, half, 2, false)) << i;
    }
}

namespace {

// Bools as the decoder hands them out, consumed by the models below.
struct BoolSource {
    std::vector<int> bits;
    size_t at = 0;
    // Builds the number with the first bool as its highest bit. The cursor is not checked against
    // the end, so enough bools must have been recorded beforehand.
    int L(int n) {
        int x = 0;
        for (int i = 0; i < n; i++)
            x = 2 * x + bits[at++];
        return x;
    }
    // Reads one of n values using a shorter code for the first m. With n = 5, w is 3 and m is 3:
    // two bits give 0, 1 or 2 directly, while 3 takes one more bit and becomes 3 or 4. One value
    // or none takes no bits.
    int NS(int n) {
        if (n <= 1) return 0;
        int w = 0;
        while ((1 << w) <= n)
            w++;
        int m = (1 << w) - n, v = L(w - 1);
        return v < m ? v : (v << 1) - m + L(1);
    }
    // Steps through groups of size 2^k, 2^k, 2^(k+1) and so on, with one bool asking whether to go
    // further. Once the rest fits in three groups it is read by NS. With 16 values and k = 1,
    // groups of 2 and 2 come first, then NS(12) + 4.
    int Subexp(int numSyms, int k) {
        int i = 0, mk = 0;
        while (true) {
            int b2 = i ? k + i - 1 : k, a = 1 << b2;
            if (numSyms <= mk + 3 * a) return NS(numSyms - mk) + mk;
            if (!L(1)) return L(b2) + mk;
            i++;
            mk += a;
        }
    }
    // Turns a small code into a value near r, alternating above and below. For r = 5 the codes 0,
    // 1, 2, 3 give 5, 4, 6, 3, and codes above 10 stand for themselves because the lower side is
    // used up.
    static int Recenter(int r, int v) {
        if (v > 2 * r) return v;
        return v & 1 ? r - ((v + 1) >> 1) : r + (v >> 1);
    }
    int SignedSubexp(int low, int high, int k, int r) {
        int mx = high - low;
        r -= low;
        int v = Subexp(mx, k);
        // When the reference lies in the upper half, the range is mirrored so that small codes
        // still fall close to it. For -5 to 11 and a reference of 9, r is 14 and mirrors to 1;
        // code 0 then gives 15 - 1 = 14, which is 9 again.
        int x = (r << 1) <= mx ? Recenter(r, v) : mx - 1 - Recenter(mx - 1 - r, v);
        return x + low;
    }
};

} // namespace

TEST(ZAv1Symbol, LiteralNsAndSubexponentialReadBools) {
    std::vector<uint8_t> data = RandomBytes(4096, 13);
    ZAv1SymbolDecoder record;
    ZAv1InitSymbol(&record, data.data(), int64_t(data.size()), false);
    BoolSource model;
    // A separate decoder over the same bytes records the bools in advance. The model then consumes
    // the sequence that d will meet, provided that every reader under test takes its bits as
    // bools.
    for (int i = 0; i < 20000; i++)
        model.bits.push_back(ZAv1ReadBool(&record));
    ZAv1SymbolDecoder d;
    ZAv1InitSymbol(&d, data.data(), int64_t(data.size()), false);
    std::mt19937 rnd(17);
    for (int i = 0; i < 300; i++) {
        int n = 1 + int(rnd() % 200);
        // The width cycles from 0 to 8, so a literal of no bits is covered too.
        ASSERT_EQ(int(ZAv1ReadLiteral(&d, i % 9)), model.L(i % 9));
        ASSERT_EQ(int(ZAv1ReadNs(&d, uint32_t(n))), model.NS(n));
        // The loop restoration ranges: Wiener taps and self-guided weights.
        const int lows[] = {-5, -23, -17, -96, -32}, highs[] = {11, 9, 47, 32, 96},
                  ks[] = {1, 2, 3, 4, 4};
        // The reference is drawn from low up to high - 1, since high itself is outside the range.
        int j = i % 5, ref = lows[j] + int(rnd() % (highs[j] - lows[j]));
        ASSERT_EQ(ZAv1ReadSubexpBool(&d, lows[j], highs[j], ks[j], ref),
                  model.SignedSubexp(lows[j], highs[j], ks[j], ref))
            << i;
    }
    // A range of one value reads nothing.
    size_t at = model.at;
    EXPECT_EQ(ZAv1ReadSubexpBool(&d, 7, 8, 3, 7), 7);
    // The model was not asked for the single-value range, so agreement on these five bits shows
    // that d consumed nothing for it either.
    EXPECT_EQ(int(ZAv1ReadLiteral(&d, 5)), model.L(5));
    EXPECT_EQ(model.at, at + 5);
}
