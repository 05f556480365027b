// Every digest against Python's hashlib on lengths around its block size,
// where padding needs one or two final blocks.
#include "ZCpuPaths.h"
#include "ZHashType.h"
#include "ZKeccak.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One digest and how to run it. A rate above 0 selects the sponge and leaves type unused;
// otherwise block picks between the 64-byte and the 128-byte one-shot function. For every kind,
// block also sets the message lengths to try.
struct Kind {
    const char* python; // hashlib name
    int block;
    ZHashType type; // None for the sponge kinds
    int32_t rate;
    uint8_t domain;
    int outLength;
};

// The SHA-3 rates are 200 minus twice the digest size, e.g. 200 - 2 * 32 = 136. The SHAKE lengths
// exceed two rates (400 > 336 and 300 > 272), so squeezing runs into a third block.
constexpr Kind kPythonKinds[] = {
    {"md5", 64, ZHashType::Md5, 0, 0, 16},
    {"sha1", 64, ZHashType::Sha1, 0, 0, 20},
    {"sha224", 64, ZHashType::Sha224, 0, 0, 28},
    {"sha256", 64, ZHashType::Sha256, 0, 0, 32},
    {"sha384", 128, ZHashType::Sha384, 0, 0, 48},
    {"sha512", 128, ZHashType::Sha512, 0, 0, 64},
    {"sha512_224", 128, ZHashType::Sha512_224, 0, 0, 28},
    {"sha512_256", 128, ZHashType::Sha512_256, 0, 0, 32},
    {"sha3_224", 144, ZHashType::None, 144, 0x06, 28},
    {"sha3_256", 136, ZHashType::None, 136, 0x06, 32},
    {"sha3_384", 104, ZHashType::None, 104, 0x06, 48},
    {"sha3_512", 72, ZHashType::None, 72, 0x06, 64},
    {"shake_128", 168, ZHashType::None, 168, 0x1f, 400},
    {"shake_256", 136, ZHashType::None, 136, 0x1f, 300},
};

Bytes Ours(const Kind& k, const Bytes& msg) {
    Bytes out(static_cast<size_t>(k.outLength));
    int32_t n = static_cast<int32_t>(msg.size());
    // Tested first: the sponge kinds carry type None and would otherwise fall into the last
    // branch.
    if (k.rate > 0)
        ZKeccak::Sponge(k.rate, k.domain, msg.data(), msg.size(), out.data(), out.size());
    else if (k.block == 64)
        EXPECT_TRUE(ZHashDigest(k.type, msg.data(), n, out.data(), k.outLength));
    else
        EXPECT_TRUE(ZHash512Digest(k.type, msg.data(), n, out.data(), k.outLength));
    return out;
}

TEST(ZDigest, AgreesWithPythonAroundBlockBoundaries) {
    std::string input;
    std::vector<std::pair<const Kind*, Bytes>> cases;
    // A fixed seed gives the same messages on every run, so a failure can be repeated.
    uint32_t seed = 99;
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (const Kind& k : kPythonKinds) {
        for (int base : {0, k.block, 2 * k.block, 5 * k.block}) {
            // For a 64-byte block and base 64 this gives 54 to 66 bytes. Padding takes a marker
            // byte and an 8-byte length, so 55 bytes still fit one block and 56 need two. At base
            // 0 only lengths 0, 1 and 2 remain.
            for (int delta = -10; delta <= 2; ++delta) {
                int len = base + delta;
                if (len < 0) continue;
                Bytes msg(static_cast<size_t>(len));
                for (auto& b : msg)
                    b = next();
                // An empty field would vanish in Python's split() and break the unpacking, so "-"
                // stands for the empty message.
                input += std::string(k.python) + " " + std::to_string(k.outLength) + " " +
                         (msg.empty() ? "-" : ztest::ToHex(msg)) + "\n";
                cases.emplace_back(&k, msg);
            }
        }
    }
    int rc = -1;
    std::string out = ztest::RunPython(
        "import sys, hashlib\n"
        "for line in sys.stdin:\n"
        "    name, n, m = line.split()\n"
        "    h = hashlib.new(name, b'' if m == '-' else bytes.fromhex(m))\n"
        "    print(h.hexdigest(int(n)) if name.startswith('shake') else h.hexdigest())\n",
        input, &rc);
    ASSERT_EQ(rc, 0);
    ztest::ForEachCpuPath(ZCpu::kShaNi, [&](const std::string& path) {
        // Python runs once and each path rereads its output from the top. Lines and cases match by
        // position alone, so both must be built in the same order.
        std::istringstream lines(out);
        for (const auto& [kind, msg] : cases) {
            std::string want;
            ASSERT_TRUE(static_cast<bool>(std::getline(lines, want)));
            EXPECT_EQ(ztest::ToHex(Ours(*kind, msg)), want)
                << path << " " << kind->python << " " << msg.size();
        }
    });
}

} // namespace
