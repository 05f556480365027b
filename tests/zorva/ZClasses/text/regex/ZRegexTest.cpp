// Regex syntax, errors and the Perl-style first-path semantics.
#include "ZRegex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Group spans of the first match as "s-e" strings ("" for unset), or
// {"nomatch"} / {"error N"}.
std::vector<std::string> Groups(const char* pattern, const char* text, int32_t flags = 0,
                                int32_t start = 0) {
    // Every call starts from a fresh object, so no compiled pattern or error code carries over
    // from one table row to the next.
    ZRegex re;
    // A compile failure is folded into the result as one string, so a row can expect an error in
    // the column that normally holds spans: "\\10" without ten groups gives {"compile 13"}.
    if (!re.Compile(pattern, flags)) return {"compile " + std::to_string(re.ErrorCode())};
    int32_t out[ZRegex::kOutSize];
    // This is the overload without a length, so a text ends at its first NUL.
    if (!re.Search(text, start, out))
        return {re.ErrorCode() ? "error " + std::to_string(re.ErrorCode()) : "nomatch"};
    std::vector<std::string> g;
    // out[0] counts the spans including group 0, the whole match. Starts begin at out[1] and ends
    // at out[34]. A negative start marks a group that took no part: "(a)|b" on "b" yields {"0-1",
    // ""}.
    for (int32_t i = 0; i < out[0]; i++)
        g.push_back(
            out[1 + i] < 0 ? "" : std::to_string(out[1 + i]) + "-" + std::to_string(out[34 + i]));
    return g;
}

using G = std::vector<std::string>;

} // namespace

// Positions are offsets into the pattern, and they point at the construct that failed rather than
// at where parsing gave up. "(ab" reports its open parenthesis at 0, "ab)" the stray one at 2,
// "a**" the second star at 2, and "[z-a]" the opening bracket at 0. Codes are written as numbers,
// so renumbering the error constants breaks this table.
TEST(ZRegex, CompileErrorsWithPositions) {
    struct Case {
        const char* pattern;
        int32_t code, position;
    } cases[] = {
        {"(ab", 2, 0},     {"a(?P=x", 2, 1},        {"ab)", 3, 2},
        {"a[bc", 4, 1},    {"[z-a]", 5, 0},         {"x[a-\\d]", 5, 1},
        {"*a", 6, 0},      {"a**", 6, 2},           {"^*", 6, 1},
        {"\\b+", 6, 2},    {"(?=a)*", 6, 5},        {"(?i)+", 6, 4},
        {"a|?", 6, 2},     {"a{10001}", 7, 1},      {"a{3,2}", 7, 1},
        {"ab\\", 8, 2},    {"a\\c", 9, 1},          {"\\Z", 9, 0},
        {"\\x4", 9, 0},    {"\\uD800", 9, 0},       {"\\k<1a>", 9, 0},
        {"\\kx", 9, 0},    {"\\p{Greek}", 9, 0},    {"\\p{foo=L}", 9, 0},
        {"(?<=a", 2, 0},   {"(?Q)", 10, 0},         {"(?i-m-s)", 10, 0},
        {"(?<a", 10, 0},   {"(?<1>a)", 10, 0},      {"(?<x>a)(?<x>b)", 10, 7},
        {"(a)\\2", 13, 3}, {"\\k<nope>(a)", 13, 0}, {"[a", 4, 0},
        {"(?P=", 2, 0},
    };
    for (const Case& c : cases) {
        ZRegex re;
        EXPECT_FALSE(re.Compile(c.pattern, 0)) << c.pattern;
        EXPECT_EQ(re.ErrorCode(), c.code) << c.pattern;
        EXPECT_EQ(re.ErrorPosition(), c.position) << c.pattern;
    }
    // A null pattern fails with its own code. The Search that follows on the same object replaces
    // that code with kErrNotCompiled, so the error must be read before the next call.
    ZRegex re;
    EXPECT_FALSE(re.Compile(nullptr, 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrNullPattern);
    EXPECT_FALSE(re.Search("abc", 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrNotCompiled);
}

// Each limit is tested on both sides, so changing one in the engine means changing the numbers
// here too.
TEST(ZRegex, StructuralLimits) {
    std::string groups;
    for (int i = 0; i < 33; i++)
        groups += "(a)";
    ZRegex re;
    EXPECT_FALSE(re.Compile(groups.c_str(), 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrTooManyGroups);
    // Each "(a)" is three bytes long, so the 33rd group opens at 32 * 3 = 96.
    EXPECT_EQ(re.ErrorPosition(), 96);
    // Dropping one group leaves 32, the most that compile. With group 0 that makes 33 spans, which
    // fills the slots from out[1] up to out[34]. The object is usable again after its failed
    // compile.
    EXPECT_TRUE(re.Compile(groups.substr(3).c_str(), 0));

    std::string open64;
    for (int i = 0; i < 64; i++)
        open64 += "(?:";
    std::string deep = open64 + "a" + std::string(64, ')');
    EXPECT_TRUE(re.Compile(deep.c_str(), 0));
    // The 65th level is a capturing group this time, so depth counts both kinds of parentheses. It
    // opens after 64 three-byte "(?:" prefixes, at 192.
    deep = open64 + "(a" + std::string(65, ')');
    EXPECT_FALSE(re.Compile(deep.c_str(), 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrNestingDepth);
    EXPECT_EQ(re.ErrorPosition(), 64 * 3);

    // Nested counts multiply to a million copies, which exceeds the program size although each
    // count alone is within the 10000 allowed for a single repeat.
    EXPECT_FALSE(re.Compile("(?:a{1000}){1000}", 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrProgramSize);
    EXPECT_TRUE(re.Compile("a{10000}", 0));
    EXPECT_EQ(re.InstructionCount(), 10003);
}

// Earlier alternatives win over longer ones. For "(a|ab)(c|bcd)(d*)" on "abcd", group 1 settles
// for "a", group 2 then needs "bcd" and group 3 is left empty at 4-4, although "ab", "c", "d"
// would also reach the end.
TEST(ZRegex, FirstSuccessfulPath) {
    // Spans are byte offsets, so two Han characters after "ab" give 2-8. Lookaheads are not
    // re-entered: for "(?=(a+))a*b\\1" on "baaabac", starts 1 and 2 capture "aaa" and "aa", which
    // do not recur after the "b", so the match is found only from 3.
    struct Case {
        const char* pattern;
        const char* text;
        int32_t flags;
        G groups;
    } cases[] = {
        {"a{2,3}", "aaa", 0, {"0-3"}},
        {"a{2,3}?", "aaa", 0, {"0-2"}},
        {"(a|ab)(c|bcd)(d*)", "abcd", 0, {"0-4", "0-1", "1-4", "4-4"}},
        {"(?i)ABC", "xabc", 0, {"1-4"}},
        {"in[v]oice", "in invoice", ZRegex::kIgnoreCase, {"3-10"}},
        {"INVOICE\xE4\xB8\xAD", "inv Invoice\xE4\xB8\xAD", ZRegex::kIgnoreCase, {"4-14"}},
        {"(?i)\xC3\x84", "\xC3\xA4", 0, {"nomatch"}},
        {"\\p{Han}+", "ab\xE4\xB8\xAD\xE6\x96\x87!", 0, {"2-8"}},
        {"\\p{Lu}", "\xD0\x80", 0, {"nomatch"}},
        {"\\p{Lu}", "\xD0\x90", 0, {"0-2"}},
        {"(?<x>a)\\k<x>", "baa", 0, {"1-3", "1-2"}},
        {"(?P=y)(?<y>b)", "b", 0, {"0-1", "0-1"}},
        {"[]a]", "a]", 0, {"nomatch"}},
        {"[^]a]", "xa]", 0, {"0-3"}},
        {"[^]", "\n", 0, {"0-1"}},
        {"[a-]", "x-", 0, {"1-2"}},
        {"^b", "a\rb", ZRegex::kMultiline, {"2-3"}},
        {"^b", "a\nb", ZRegex::kMultiline, {"2-3"}},
        {"^b", "a\nb", 0, {"nomatch"}},
        {"a$", "a\n", 0, {"nomatch"}},
        {"a$", "a\r\n", ZRegex::kMultiline, {"0-1"}},
        {"(?<=a|bc)d", "bcd", 0, {"2-3"}},
        {"(?<!a)d", "ad bd", 0, {"4-5"}},
        {"x++x", "xxxx", 0, {"nomatch"}},
        {"(?>a+)b", "aaab", 0, {"0-4"}},
        {"(?>a|ab)c", "abc", 0, {"nomatch"}},
        {"(?=(a+))a*b\\1", "baaabac", 0, {"3-6", "3-4"}},
        {"(?!a)\\w", "ab", 0, {"1-2"}},
        {".", "\r\n", 0, {"nomatch"}},
        {".", "\n", ZRegex::kDotAll, {"0-1"}},
        {".", "\xE4\xB8\xAD", 0, {"0-3"}},
        {"\\xE9", "\xC3\xA9", 0, {"0-2"}},
        {"\\u4E2D", "\xE4\xB8\xAD", 0, {"0-3"}},
        {"a\\Q.*\\E+", "a.**", 0, {"0-4"}},
        {"a\\E\\Q", "a", 0, {"0-1"}},
        {"\\bfoo\\b", "foobar foo", 0, {"7-10"}},
        {"\\Bo", "foo", 0, {"1-2"}},
        {"\\Aa", "ba", 0, {"nomatch"}},
        {"a\\z", "a\n", 0, {"nomatch"}},
        {"(?i:a)b", "ABab", 0, {"2-4"}},
        {"(?i)a(?-i)b", "AbAB", 0, {"0-2"}},
        {"(a)|b", "b", 0, {"0-1", ""}},
        {"(a*)*b", "aab", 0, {"0-3", "0-2"}}, // the empty last pass fails its loop check
        {"(a)\\1", "aA", ZRegex::kIgnoreCase, {"0-2", "0-1"}},
        {"\\d+\\s\\w+", "x 12 ab_9", 0, {"2-9"}},
        {"\\D\\W\\S", "a.\xE4\xB8\xAD", 0, {"0-5"}},
        {"[\\d\\p{Han}]+",
         "x1\xE4\xB8\xAD"
         "2",
         0,
         {"1-6"}},
        {"[^\\P{Han}a]", "a\xE4\xB8\xAD", 0, {"1-4"}},
        {"\\p{ sc = Han }", "\xE3\x80\x87", 0, {"0-3"}},
        {"\\p{General_Category=Lu}", "aB", 0, {"1-2"}},
        {"[\\p{Ll}]", "A", ZRegex::kIgnoreCase, {"0-1"}},
        {"a{,2}", "a{,2}", 0, {"0-5"}},
        {"\\10", "\n", 0, {"compile 13"}},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10",
         "abcdefghijj",
         0,
         {"0-11", "0-1", "1-2", "2-3", "3-4", "4-5", "5-6", "6-7", "7-8", "8-9", "9-10"}},
        {"(a)\\18", "aa8", 0, {"compile 13"}},
        {"(a)(b)(c)\\38", "abcc8", 0, {"0-5", "0-1", "1-2", "2-3"}},
        {"a|b|", "c", 0, {"0-0"}},
        {"ab", "xaab", 0, {"2-4"}},
        {"\\x41", "A", 0, {"0-1"}},
        {"[\\Q]\\E]", "]", 0, {"0-1"}},
        {"[\\b]", "\b", 0, {"0-1"}},
        {"a(?#", "a", 0, {"compile 10"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Groups(c.pattern, c.text, c.flags), c.groups) << c.pattern;
}

// Spans count from the beginning of the text, not from the start offset, and ^ still means offset
// 0. A start equal to the length is valid and lets an empty pattern match there; a negative start
// or one past the end is a plain miss, not an error.
TEST(ZRegex, SearchStartOffsets) {
    EXPECT_EQ(Groups("b", "abab", 0, 2), G({"3-4"}));
    EXPECT_EQ(Groups("^a", "aa", 0, 1), G({"nomatch"}));
    EXPECT_EQ(Groups("", "ab", 0, 2), G({"2-2"}));
    EXPECT_EQ(Groups("a", "ab", 0, 3), G({"nomatch"}));
    EXPECT_EQ(Groups("a", "ab", 0, -1), G({"nomatch"}));
    // Start positions advance by whole code points.
    EXPECT_EQ(Groups("[\\x80-\\xBF]", "\xC3\xA9\xC2\xA9", 0), G({"2-4"}));
    EXPECT_EQ(Groups("[^a]", "\xC3\xA9", 0), G({"0-2"}));
    // \xA9 in a pattern names the code point U+00A9, which is the two bytes C2 A9 in the text. The
    // dot takes the three-byte character before it, so the match ends at 3 + 2 = 5.
    EXPECT_EQ(Groups(".\\xA9", "\xE2\x82\xAC\xC2\xA9", 0), G({"0-5"}));
    ZRegex re;
    ASSERT_TRUE(re.Compile("a", 0));
    EXPECT_FALSE(re.Search(nullptr, 0));
    EXPECT_TRUE(re.Search("ba", 0, nullptr));
    EXPECT_STREQ(re.Pattern().CStr(), "a");
    // Clear drops the pattern text and the compiled state together, so a later Search reports the
    // same error as on an object that was never compiled.
    re.Clear();
    EXPECT_STREQ(re.Pattern().CStr(), "");
    EXPECT_FALSE(re.Search("a", 0));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrNotCompiled);
}
