// Pathological patterns: the visited bitmap makes the backtracking ones
// linear, and the step budget stops those it cannot cover (backreferences,
// sub-matches) with kErrBudget instead of running for ever.
#include "ZRegex.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    bool found;
    int32_t error;
};

Outcome SearchOnce(const char* pattern, const std::string& text) {
    ZRegex re;
    EXPECT_TRUE(re.Compile(pattern, 0)) << pattern;
    bool found = re.Search(text.c_str(), 0);
    return {found, re.ErrorCode()};
}

} // namespace

TEST(ZRegexBudget, ExponentialPatternsEndWithoutMatch) {
    std::string as(20000, 'a');
    const char* covered[] = {"(a*)*b",     "(a|a)*b",    "(a+)+b",         "(?:a|aa)+c",
                             "(.*a){12}b", "(a|b|ab)*c", "^(\\w+\\s?)*$!", "(x+x+)+y"};
    for (const char* p : covered) {
        Outcome o = SearchOnce(p, as);
        EXPECT_FALSE(o.found) << p;
        EXPECT_EQ(o.error, 0) << p; // the bitmap finishes them within budget
    }
}

TEST(ZRegexBudget, UncoveredPatternsHitTheBudget) {
    std::string as(20000, 'a');
    const char* budgeted[] = {"(a*)*\\1b", "(a|a)*(?=b)", "(?:(?!b)a*)*b", "(?<=ba+)",
                              "(?>a|a)*(a*)*b"};
    for (const char* p : budgeted) {
        Outcome o = SearchOnce(p, as);
        EXPECT_FALSE(o.found) << p;
        EXPECT_EQ(o.error, ZRegex::kErrBudget) << p;
    }
    // A failed search clears on the next one.
    ZRegex re;
    ASSERT_TRUE(re.Compile("(a*)*\\1b", 0));
    EXPECT_FALSE(re.Search(as.c_str(), 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrBudget);
    EXPECT_EQ(re.ErrorPosition(), -1);
    EXPECT_TRUE(re.Search("aab", 0));
    EXPECT_EQ(re.ErrorCode(), 0);
}

// Lookarounds nest as deep as parentheses do: 64 levels run, 65 do not compile.
TEST(ZRegexBudget, SubMatchNestingIsBounded) {
    std::string p = "a";
    for (int i = 0; i < 64; i++)
        p = "(?=" + p + ")";
    ZRegex re;
    ASSERT_TRUE(re.Compile((p + "a").c_str(), 0));
    EXPECT_TRUE(re.Search("a", 0));
    p = "(?!" + p + ")";
    EXPECT_FALSE(re.Compile(p.c_str(), 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrNestingDepth);
}

// One choice point per character: a run longer than the backtrack stack's
// 16,777,216 entries fails the search as out of memory.
TEST(ZRegexBudget, BacktrackStackIsBounded) {
    std::string as(17000000, 'a');
    ZRegex re;
    ASSERT_TRUE(re.Compile("a*b", 0));
    EXPECT_FALSE(re.Search(as.c_str(), 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrOutOfMemory);
}
