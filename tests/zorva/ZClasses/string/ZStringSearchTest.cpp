// The needle search against glibc's memmem on random and adversarial
// haystacks, both through SearchData and the two-way search alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "ZString.h"

namespace {

// memmem's pointer becomes an offset from the start of the haystack, or -1 when it is null, so it
// compares directly with what the searches return.
int32_t Reference(const std::string& h, const std::string& n) {
    const void* p = memmem(h.data(), h.size(), n.data(), n.size());
    return p ? int32_t(static_cast<const char*>(p) - h.data()) : -1;
}

// The two-way search is also called directly, since SearchData need not reach it for every input.
// A failed ASSERT leaves only this helper, so the calling loop goes on to its next case.
void ExpectBoth(const std::string& h, const std::string& n) {
    int32_t want = Reference(h, n);
    int32_t hl = int32_t(h.size()), nl = int32_t(n.size());
    ASSERT_EQ(ZString::SearchData(h.data(), hl, n.data(), nl), want) << h << " / " << n;
    ASSERT_EQ(ZString::SearchDataTwoWay(h.data(), hl, n.data(), nl), want) << h << " / " << n;
}

std::string RandomText(std::mt19937_64& rng, size_t length, int alphabet) {
    std::string s(length, 'a');
    for (char& c : s)
        c = char('a' + rng() % unsigned(alphabet));
    return s;
}

} // namespace

TEST(ZStringSearch, RandomTextsMatchMemmem) {
    std::mt19937_64 rng(1);
    for (int round = 0; round < 30000; round++) {
        // One to four letters; with one, both texts are runs of 'a' and nearly every position is a
        // candidate.
        int alphabet = 1 + int(rng() % 4);
        std::string h = RandomText(rng, rng() % 200, alphabet);
        std::string n;
        // About half the needles are cut from the haystack, so a match must exist. substr clips at
        // the end, so the needle may be shorter than asked, but never empty because at < h.size().
        if (rng() % 2 && !h.empty()) {
            size_t at = rng() % h.size();
            n = h.substr(at, 1 + rng() % 20);
        } else {
            n = RandomText(rng, 1 + rng() % 12, alphabet);
        }
        ExpectBoth(h, n);
    }
}

TEST(ZStringSearch, BinaryBytesMatchMemmem) {
    std::mt19937_64 rng(2);
    for (int round = 0; round < 10000; round++) {
        std::string h(rng() % 100, '\0'), n(1 + rng() % 6, '\0');
        // Two bytes in three are NUL, the rest 0x80 or 0x81, so a search that stops at NUL or
        // confuses signed bytes would differ from memmem.
        for (char& c : h)
            c = char(rng() % 3 ? 0 : 0x80 | (rng() & 1));
        for (char& c : n)
            c = char(rng() % 3 ? 0 : 0x80 | (rng() & 1));
        ExpectBoth(h, n);
    }
}

TEST(ZStringSearch, AdversarialInputs) {
    // Many candidates share the first and last bytes but fail in the middle,
    // which sends SearchData to the two-way search.
    std::string needle = "aXaaaaaaab";
    std::string hay;
    for (int i = 0; i < 200; i++)
        hay += "aaaaaaaaab";
    hay += "zzz" + needle + "tail";
    ExpectBoth(hay, needle);
    // The needle's 10 bytes and the 4 of "tail" end the haystack, so the only match starts 14
    // before its end.
    EXPECT_EQ(ZString::SearchData(hay.data(), int32_t(hay.size()), needle.data(), 10),
              int32_t(hay.size()) - 14);
    struct Case {
        std::string hay, needle;
    } cases[] = {
        {std::string(5000, 'a') + "b", std::string(100, 'a') + "b"},
        {std::string(5000, 'a'), std::string(100, 'a') + "b"},
        {std::string(3000, 'a') + "ba" + std::string(3000, 'a'),
         std::string(50, 'a') + "b" + std::string(50, 'a')},
        {"abababababababababababac", "ababac"},
        {"abcabcabcabdabcabcabcabcabd", "abcabcabcabd"},
        {"xyz", "xyzw"},
        {"", "a"},
        {"abc", "c"},
        {"aab", "ab"},
        {"needle at the very end!", "end!"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzabcdefgh", "abcdefgh"},
    };
    for (const Case& c : cases)
        ExpectBoth(c.hay, c.needle);
    // Periodic needles with every shift across a 16-byte scan block.
    for (int shift = 0; shift < 40; shift++) {
        // The text repeats every 3 bytes. With shift 5 the first needle is found at 5 and "aabaab"
        // at 7.
        std::string h = std::string(size_t(shift), 'c') + "abaabaabaabaab" + std::string(20, 'c');
        ExpectBoth(h, "abaabaabaab");
        ExpectBoth(h, "aabaab");
    }
}

TEST(ZStringSearch, EmptyAndNullArguments) {
    EXPECT_EQ(ZString::SearchData("abc", 3, "", 0), 0);
    // A null haystack must be refused even though its length claims 3 readable bytes.
    EXPECT_EQ(ZString::SearchData(nullptr, 3, "a", 1), -1);
    EXPECT_EQ(ZString::SearchData("abc", 3, nullptr, 1), -1);
    EXPECT_EQ(ZString::SearchData("abc", 2, "abc", 3), -1);
    EXPECT_EQ(ZString::SearchDataTwoWay("abc", 3, "", 0), 0);
    EXPECT_EQ(ZString::SearchDataTwoWay(nullptr, 0, "a", 1), -1);
}
