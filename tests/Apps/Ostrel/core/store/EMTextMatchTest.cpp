// The substring search that ignores ASCII case, against a plain one, at
// every alignment of the eight-byte steps; and whole-address comparison.
#include "EMTextMatch.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

int32_t NaiveFind(const std::string& text, const std::string& needle) {
    for (size_t at = 0; at + needle.size() <= text.size(); at++) {
        size_t i = 0;
        while (i < needle.size() && Fold(text[at + i]) == Fold(needle[i]))
            i++;
        if (i == needle.size()) return int32_t(at);
    }
    return -1;
}

TEST(EMTextMatch, FindIgnoringAsciiCaseAgreesWithAPlainSearch) {
    // Letters of both cases, their neighbours in the byte table, bytes
    // with the high bit set (never folded), and NUL.
    const char alphabet[] = {'a', 'A', 'b',    'B',    '@',    '[',    '`', '{',
                             'z', 'Z', '\x80', '\xc1', '\xe1', '\xff', '\0'};
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; round++) {
        std::string text(rng() % 40, ' '), needle(1 + rng() % 4, ' ');
        for (char& c : text)
            c = alphabet[rng() % sizeof(alphabet)];
        for (char& c : needle)
            c = alphabet[rng() % sizeof(alphabet)];
        if (rng() % 3 == 0 && text.size() >= needle.size()) // plant it, maybe re-cased
            for (size_t i = 0, at = rng() % (text.size() - needle.size() + 1); i < needle.size();
                 i++)
                text[at + i] =
                    rng() % 2 ? needle[i] : char(needle[i] ^ (std::isalpha(needle[i]) ? 32 : 0));
        ASSERT_EQ(
            EMFindNoCase(text.data(), int32_t(text.size()), needle.data(), int32_t(needle.size())),
            NaiveFind(text, needle))
            << "round " << round;
    }
    EXPECT_EQ(EMFindNoCase("abc", 3, "", 0), 0);
    EXPECT_EQ(EMFindNoCase("", 0, "a", 1), -1);
}

TEST(EMTextMatch, SameAddress) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {{"bob@x.test", "BOB@X.TEST", true},
                          {" bob@x.test\t", "bob@x.test", true},
                          {"bob@x.test", "bob@x.test.", false},
                          {"", "", false},
                          {"  ", "", false},
                          {"b", "bob", false}};
    for (const Case& c : cases)
        EXPECT_EQ(EMSameAddress(c.a, int32_t(strlen(c.a)), c.b, int32_t(strlen(c.b))), c.same)
            << c.a << " / " << c.b;
}

} // namespace

// Plain and pattern conditions both look at the whole field, NUL bytes
// included, not only at the text before the first NUL.
TEST(EMTextMatch, PatternsSeeTheWholeField) {
    const char raw[] = {'s', 'u', 'b', '\0', 'I', 'n', 'v', 'o', 'i', 'c', 'e'};
    ZString field = ZString::FromData(raw, int32_t(sizeof raw));
    for (bool regex : {false, true}) {
        EMTextMatcher m;
        m.Init("invoice", regex);
        EXPECT_TRUE(m.Matches(field)) << regex;
    }
    EMTextMatcher anchored;
    anchored.Init("^sub$", true);
    EXPECT_FALSE(anchored.Matches(field));
    EXPECT_TRUE(anchored.Matches(ZString::FromCString("SUB")));
}
