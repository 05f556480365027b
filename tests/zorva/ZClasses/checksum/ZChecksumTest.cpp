/*
 * Checks CRC-32, Adler-32 and FNV-1a against known values, against python's zlib and against one
 * another. The public calls and the CRC table path are compared with zlib; the table path and the
 * plain Adler path then serve as the reference for the vector kernels, which are called directly.
 * Random data comes from generators with fixed seeds, so a failing case comes back on the next
 * run.
 */
#include "ZChecksum.h"
#include "ZAdler32Kernels.h"
#include "ZCrc32Kernels.h"
#include "ZSysCpu.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ZChecksum, PublishedCheckValues) {
    const char* digits = "123456789";
    // The last argument is the running value: a new CRC starts from 0, a new Adler-32 from 1.
    EXPECT_EQ(ZCrc32Update(digits, 9, 0), 0xCBF43926u);
    EXPECT_EQ(ZCrc32(digits, 9, 0), 0xCBF43926u);
    EXPECT_EQ(ZAdler32("Wikipedia", 9, 1), 0x11E60398u);
    EXPECT_EQ(ZAdler32Update("Wikipedia", 9, 1), 0x11E60398u);
    EXPECT_EQ(ZFnv1a32("", 0), 0x811c9dc5u);
    EXPECT_EQ(ZFnv1a32("a", 1), 0xe40c292cu);
    EXPECT_EQ(ZFnv1a32("foobar", 6), 0xbf9cf968u);
}

TEST(ZChecksum, NothingToReadLeavesTheValue) {
    EXPECT_EQ(ZCrc32Update(nullptr, 5, 0x1234u), 0x1234u);
    EXPECT_EQ(ZCrc32Update("x", 0, 0x1234u), 0x1234u);
    EXPECT_EQ(ZCrc32Update("x", -1, 0x1234u), 0x1234u);
    EXPECT_EQ(ZAdler32(nullptr, 5, 7u), 7u);
    EXPECT_EQ(ZAdler32("x", -3, 7u), 7u);
    // FNV takes no running value to hand back, so a negative length, or null with a length, gives
    // 0. Null with length 0 counts as valid empty input and gives the same start value as "".
    EXPECT_EQ(ZFnv1a32("x", -1), 0u);
    EXPECT_EQ(ZFnv1a32(nullptr, 1), 0u);
    EXPECT_EQ(ZFnv1a32(nullptr, 0), 0x811c9dc5u);
}

// Random buffers around the 8-byte step and the 5552-byte Adler run, fed
// whole and in two pieces, against python's zlib.
TEST(ZChecksum, AgreesWithPythonZlib) {
    std::mt19937 rng(5);
    std::vector<std::vector<uint8_t>> buffers;
    // 11104 is two full runs of 5552 bytes and 70000 is more than twelve, so the sums are carried
    // across several reductions.
    for (size_t n : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 80, 255, 5551, 5552, 5553, 11104, 70000}) {
        std::vector<uint8_t> v(n);
        for (auto& b : v)
            b = uint8_t(rng());
        buffers.push_back(v);
    }
    buffers.push_back(std::vector<uint8_t>(20000, 0xff)); // largest sums per byte
    std::string input;
    for (const auto& b : buffers)
        input += ztest::ToHex(b) + "\n";
    int code = -1;
    // Python prints one line per buffer in the order given. split() drops blank lines, so an empty
    // buffer would shift all later results; every buffer here has at least one byte.
    std::string out = ztest::RunPython("import sys, zlib\n"
                                       "for line in sys.stdin.read().split():\n"
                                       "    d = bytes.fromhex(line)\n"
                                       "    print(zlib.crc32(d), zlib.adler32(d))\n",
                                       input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    for (const auto& b : buffers) {
        uint64_t crc = 0, adler = 0;
        ASSERT_TRUE(lines >> crc >> adler);
        // cut may be 0 but never the full length. In that case the first call reads nothing and
        // must return its start value unchanged.
        int32_t n = int32_t(b.size()), cut = int32_t(rng() % b.size());
        EXPECT_EQ(ZCrc32Update(b.data(), n, 0), crc) << n;
        EXPECT_EQ(ZAdler32(b.data(), n, 1), adler) << n;
        EXPECT_EQ(ZCrc32Update(b.data() + cut, n - cut, ZCrc32Update(b.data(), cut, 0)), crc);
        EXPECT_EQ(ZAdler32(b.data() + cut, n - cut, ZAdler32(b.data(), cut, 1)), adler);
    }
}

// Every length up to 4 KiB, each at a random alignment and from a random
// running value, through the public call and the table path, against
// python's zlib.
TEST(ZChecksum, CrcAgreesWithPythonZlibAtEveryLength) {
    std::mt19937 rng(13);
    // The 64 spare bytes leave room for the offset: at most 63 + 4096 = 4159 of the 4160 bytes are
    // reached.
    std::vector<uint8_t> data(4096 + 64);
    for (auto& b : data)
        b = uint8_t(rng());
    struct Case {
        uint32_t offset, length, start;
    };
    std::vector<Case> cases;
    std::string input = ztest::ToHex(data) + "\n";
    for (uint32_t n = 0; n <= 4096; n++) {
        Case c = {uint32_t(rng() % 64), n, n % 5 == 0 ? 0 : uint32_t(rng())};
        cases.push_back(c);
        input += std::to_string(c.offset) + " " + std::to_string(n) + " " +
                 std::to_string(c.start) + "\n";
    }
    int code = -1;
    std::string out = ztest::RunPython("import sys, zlib\n"
                                       "lines = sys.stdin.read().split('\\n')\n"
                                       "d = bytes.fromhex(lines[0])\n"
                                       "for line in lines[1:]:\n"
                                       "    if not line: continue\n"
                                       "    o, n, s = map(int, line.split())\n"
                                       "    print(zlib.crc32(d[o:o + n], s))\n",
                                       input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    for (const Case& c : cases) {
        uint64_t want = 0;
        ASSERT_TRUE(lines >> want);
        const uint8_t* p = data.data() + c.offset;
        ASSERT_EQ(ZCrc32Update(p, int32_t(c.length), c.start), want) << c.length;
        // The table path works on the inverted register, while zlib and the public call use the
        // finished value. Hence start is inverted going in and the result coming out.
        ASSERT_EQ(~ZCrc32Slice8(~c.start, p, c.length), want) << c.length;
    }
}

// The carry-less multiply path must agree with the table path at every
// length it takes, any alignment and any running value, including lengths
// that leave every ragged end and that run the four-lane loop several times.
TEST(ZChecksum, CrcFoldPathsMatchTablePath) {
    struct Path {
        const char* name;
        std::vector<int32_t> features;
        // Shortest length the kernel is called with; the loop below starts there, so nothing is
        // claimed for shorter input.
        size_t min;
        uint32_t (*kernel)(uint32_t, const uint8_t*, size_t);
    };
    const Path paths[] = {
        {"clmul", {kZSysX86Pclmul, kZSysX86Ssse3, kZSysX86Sse41}, kZCrc32ClmulMin, ZCrc32Clmul},
        {"clmul-avx2",
         {kZSysX86Pclmul, kZSysX86Ssse3, kZSysX86Sse41, kZSysX86Avx2},
         kZCrc32ClmulMin,
         ZCrc32ClmulAvx2}};
    std::mt19937 rng(9);
    std::vector<uint8_t> data(3000);
    for (auto& b : data)
        b = uint8_t(rng());
    for (const Path& path : paths) {
        bool available = true;
        for (int32_t feature : path.features)
            available = available && ZSysCpuHasX86Feature(feature);
        // Running a kernel without its instructions would crash the test program. On such a
        // processor the path is skipped and the test still passes, so a pass alone does not show
        // that it ran.
        if (!available) continue;
        // An offset of up to 63 plus a length of up to 2936 ends at byte 2999, inside the 3000.
        for (size_t n = path.min; n <= data.size() - 64; n++) {
            uint32_t state = rng();
            const uint8_t* p = data.data() + rng() % 64;
            // Both functions take and return the raw register, so no inversion is needed here.
            ASSERT_EQ(path.kernel(state, p, n), ZCrc32Slice8(state, p, n)) << path.name << " " << n;
        }
    }
}

// Each vector path must agree with the plain path at any length, alignment
// and running value, over runs long enough to need several reductions.
TEST(ZChecksum, AdlerVectorPathsMatchPlainPath) {
    struct Path {
        const char* name;
        int32_t feature;
        uint32_t (*kernel)(uint32_t, const uint8_t*, size_t);
    };
    const Path paths[] = {{"ssse3", kZSysX86Ssse3, ZAdler32Ssse3},
                          {"avx2", kZSysX86Avx2, ZAdler32Avx2}};
    std::mt19937 rng(11);
    std::vector<uint8_t> data(40000);
    for (auto& b : data)
        b = uint8_t(rng());
    std::vector<uint8_t> full(20000, 0xff); // largest sums per byte
    for (const Path& path : paths) {
        if (!ZSysCpuHasX86Feature(path.feature)) continue;
        for (int i = 0; i < 400; i++) {
            const std::vector<uint8_t>& src = i % 4 == 0 ? full : data;
            // Offsets below 64 and lengths below src.size() - 64 keep every range inside the
            // buffer.
            size_t offset = rng() % 64, n = rng() % (i % 8 == 0 ? src.size() - 64 : 300);
            // Both 16-bit halves of an Adler value are remainders modulo 65521, so random ones are
            // drawn below that to form a valid running value.
            uint32_t start = i % 3 == 0 ? 1 : (rng() % 65521) << 16 | rng() % 65521;
            const uint8_t* p = src.data() + offset;
            // The kernel handles only whole steps and ignores the tail, which the plain path then
            // adds. The mask needs a step that is a power of two: with a step of 32, n = 100 would
            // give 96 and a tail of 4. For n below one step, whole is 0 and the kernel must return
            // start unchanged.
            size_t whole = n & ~(kZAdler32VectorStep - 1);
            uint32_t vector = ZAdler32Plain(path.kernel(start, p, n), p + whole, n - whole);
            ASSERT_EQ(vector, ZAdler32Plain(start, p, n)) << path.name << " " << n;
        }
    }
}

} // namespace
