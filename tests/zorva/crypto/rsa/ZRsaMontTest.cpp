/*
 * Runs each Montgomery product twice on the same operands, switching the adx flag of one context
 * between the calls, and requires identical limbs. The square is compared with the portable
 * product of b by itself. The random seed is fixed, so a failure can be repeated.
 */
#include "ZRsaMont.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The MULX/ADCX/ADOX product and square against the portable product, on
// operands up to n - 1 and R - 1 for moduli from one limb to past the stack
// scratch.
TEST(ZRsaMont, InstructionSetProductMatchesPortable) {
    std::mt19937_64 rng(113);
    int compared = 0;
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 33, 48, 64, 65}) {
        std::vector<uint8_t> n(size_t(count) * 8);
        for (auto& x : n)
            x = uint8_t(rng());
        // The top bit makes the modulus fill all its limbs, and the low bit makes it odd, as
        // Montgomery reduction requires.
        n[0] |= 0x80;
        n.back() |= 1;
        std::vector<uint64_t> scratch(size_t(ZRsa::kMontVectors) * count + 2);
        ZRsaMont m;
        ZRsa::MontSetup(&m, n.data(), int32_t(n.size()), scratch.data(), count);
        // MontSetup has set the flag by now; it must be read before the rounds overwrite it.
        if (!m.adx) GTEST_SKIP() << "no MULX/ADX on this processor";
        const size_t limbs = static_cast<size_t>(count);
        std::vector<uint64_t> a(limbs), b(limbs), fast(limbs), portable(limbs);
        for (int round = 0; round < 50; ++round) {
            for (int i = 0; i < count; ++i) {
                a[i] = round == 0 ? ~uint64_t(0) : rng(); // a below R
                b[i] = m.n[i];
            }
            // Rounds 0 and 1 use exactly n - 1. As n is odd, taking 1 from the low limb needs no
            // borrow.
            b[0] -= 1 + (round > 1 ? rng() % 1000 : 0); // b below n
            m.adx = true;
            ZRsa::MontMul(&m, fast.data(), a.data(), b.data());
            m.adx = false;
            ZRsa::MontMul(&m, portable.data(), a.data(), b.data());
            ASSERT_EQ(fast, portable) << "count " << count << " round " << round;
            m.adx = true;
            ZRsa::MontSqr(&m, fast.data(), b.data());
            m.adx = false;
            ZRsa::MontMul(&m, portable.data(), b.data(), b.data());
            ASSERT_EQ(fast, portable) << "square, count " << count << " round " << round;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

} // namespace
