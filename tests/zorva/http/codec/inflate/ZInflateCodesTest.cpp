// Long random streams under uneven, incomplete codes (4- to 15-bit literal
// and distance codes), decoded against the bytes the writer meant: paired
// short literals, sub-tables of long codes, every overlap of a match copy
// and the checked steps near both ends must all give the same bytes.
#include "ZDeflateWriter.h"
#include "ZInflate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Kraft sums below one: both codes are incomplete, and long codes of several
// lengths share 10-bit prefixes.
std::vector<uint8_t> LiteralLengths() {
    std::vector<uint8_t> l(286);
    for (int s = 0; s < 286; s++)
        l[size_t(s)] = s < 8      ? 4
                       : s < 40   ? 7
                       : s < 168  ? 10
                       : s < 200  ? 13
                       : s < 256  ? 15
                       : s == 256 ? 11
                                  : 12;
    return l;
}

// Literals mostly of 8 bits, the rest shorter or longer: the decoder reads
// such codes four at a time, and must notice any code of another length.
std::vector<uint8_t> MostlyEightBitLengths() {
    std::vector<uint8_t> l(286);
    for (int s = 0; s < 286; s++)
        l[size_t(s)] = s < 4 ? 6 : s < 200 ? 8 : s < 256 ? 9 : s == 256 ? 10 : 11;
    return l;
}

std::vector<uint8_t> DistanceLengths() {
    std::vector<uint8_t> l(30);
    for (int s = 0; s < 30; s++)
        l[size_t(s)] = s < 10 ? 4 : s < 20 ? 8 : s < 25 ? 14 : 15;
    return l;
}

struct Stream {
    std::vector<uint8_t> deflate;
    std::string expected;
};

// `blocks` dynamic blocks of random literals and matches; matchPercent of
// the steps are matches, whose distances favour the short overlapping ones.
Stream RandomStream(uint32_t seed, int blocks, int steps, int matchPercent,
                    bool mostlyEightBit = false) {
    ZCanonicalCode lit(mostlyEightBit ? MostlyEightBitLengths() : LiteralLengths());
    ZCanonicalCode dist(DistanceLengths());
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    ZDeflateWriter w;
    Stream s;
    for (int b = 0; b < blocks; b++) {
        w.Bits(b + 1 == blocks ? 1 : 0, 1);
        w.Bits(2, 2);
        ZWriteDynamicHeader(&w, lit.lengths, dist.lengths);
        for (int i = 0; i < steps; i++) {
            if (s.expected.empty() || int(next(100)) >= matchPercent) {
                int c = int(next(4) == 0 ? next(256) : next(12));
                lit.Put(&w, c);
                s.expected.push_back(char(c));
                continue;
            }
            int ls = int(next(29)), extra = int(next(1u << kLengthExtra[ls]));
            int length = kLengthBase[ls] + extra;
            int far = int(next(2) ? next(8) : next(30));
            int ds = 0;
            while (ds + 1 <= far && kDistanceBase[ds + 1] <= int(s.expected.size()))
                ds++;
            int room = int(s.expected.size()) - kDistanceBase[ds] + 1;
            int span = 1 << kDistanceExtra[ds];
            int dextra = int(next(uint32_t(room < span ? room : span)));
            int distance = kDistanceBase[ds] + dextra;
            lit.Put(&w, 257 + ls);
            w.Bits(uint32_t(extra), kLengthExtra[ls]);
            dist.Put(&w, ds);
            w.Bits(uint32_t(dextra), kDistanceExtra[ds]);
            for (int k = 0; k < length; k++)
                s.expected.push_back(s.expected[s.expected.size() - size_t(distance)]);
        }
        lit.Put(&w, 256);
    }
    s.deflate = w.Finish();
    return s;
}

std::string Inflate(const std::vector<uint8_t>& in, int64_t maxOutput, ZDecodeStatus* st) {
    ZBytes out;
    *st = ZInflateDecode(ZInflateWrapper::Raw, in.data(), int32_t(in.size()), maxOutput, &out);
    return std::string(reinterpret_cast<const char*>(out.Data()), size_t(out.Size()));
}

TEST(ZInflateCodes, UnevenCodesDecodeAsWritten) {
    struct {
        uint32_t seed;
        int blocks, steps, matchPercent;
        bool mostlyEightBit;
    } cases[] = {
        {1, 1, 3, 0, false},      // a few literals: checked steps only
        {2, 1, 40000, 0, false},  // literals only: pairs and sub-tables
        {3, 3, 30000, 30, false}, // mixed, across blocks
        {4, 2, 20000, 90, false}, // mostly matches
        {5, 1, 60000, 50, false},
        {6, 1, 60000, 0, true},  // runs of 8-bit literals, broken by others
        {7, 4, 30000, 10, true}, // and by matches and block ends
    };
    for (const auto& c : cases) {
        Stream s = RandomStream(c.seed, c.blocks, c.steps, c.matchPercent, c.mostlyEightBit);
        ZDecodeStatus st;
        std::string got = Inflate(s.deflate, 0, &st);
        EXPECT_EQ(st, ZDecodeStatus::Done) << c.seed;
        EXPECT_TRUE(got == s.expected) << c.seed;
        // The exact limit passes; one byte less fails as a whole.
        EXPECT_TRUE(Inflate(s.deflate, int64_t(s.expected.size()), &st) == s.expected) << c.seed;
        Inflate(s.deflate, int64_t(s.expected.size()) - 1, &st);
        EXPECT_NE(st, ZDecodeStatus::Done) << c.seed;
    }
}

// Cut anywhere, a stream fails rather than giving bytes it does not hold.
TEST(ZInflateCodes, EveryCutFails) {
    Stream s = RandomStream(7, 1, 3000, 40);
    for (size_t cut = 1; cut < s.deflate.size(); cut += 1 + cut / 64) {
        std::vector<uint8_t> part(s.deflate.begin(), s.deflate.begin() + long(cut));
        ZDecodeStatus st;
        EXPECT_TRUE(Inflate(part, 0, &st).empty()) << cut;
        EXPECT_EQ(st, ZDecodeStatus::Malformed) << cut;
    }
}

} // namespace
