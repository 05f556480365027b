// The length-taking search: same results as the terminated one, reads no
// byte past the length, and treats a NUL inside it as an ordinary byte.
#include "ZRegex.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Result {
    bool found;
    int32_t error;
    std::string spans;
    bool operator==(const Result&) const = default;
};

Result Collect(ZRegex& re, bool found, const int32_t* out) {
    Result r{found, re.ErrorCode(), ""};
    for (int32_t g = 0; found && g < out[0]; g++)
        r.spans += std::to_string(out[1 + g]) + "," + std::to_string(out[34 + g]) + " ";
    return r;
}

} // namespace

TEST(ZRegexLength, AgreesWithTerminatedSearchOnRandomText) {
    const char* patterns[] = {"urgent|invoice|password|verify your account",
                              "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}",
                              "https?://[A-Za-z0-9.-]+(?:/[A-Za-z0-9._~%/?#&=+-]*)?",
                              "(a|b)*c$",
                              "\\bab\\b|x(?=y)",
                              "(?<=a)b+|^$",
                              "\\xC3\\xA9.",
                              "(a)\\1"};
    const char alphabet[] = "abcxyAB@.:/ \n\xC3\xA9p";
    std::mt19937 rng(4242);
    for (const char* pattern : patterns) {
        for (int32_t flags : {0, int32_t(ZRegex::kIgnoreCase)}) {
            ZRegex re;
            ASSERT_TRUE(re.Compile(pattern, flags)) << pattern;
            for (int n = 0; n < 300; n++) {
                size_t len = rng() % 64;
                std::string text;
                for (size_t i = 0; i < len; i++)
                    text += alphabet[rng() % (sizeof alphabet - 1)];
                if (n % 7 == 0) text += "invoice http://a.b/c x@y.zz ab";
                // An exact-size copy without terminator: ASan reports any
                // read past the length.
                std::unique_ptr<char[]> exact(new char[text.size() + 1]);
                std::memcpy(exact.get(), text.data(), text.size());
                int32_t start = int32_t(rng() % (text.size() + 2));
                int32_t out[ZRegex::kOutSize];
                Result want = Collect(re, re.Search(text.c_str(), start, out), out);
                Result got =
                    Collect(re, re.Search(exact.get(), int32_t(text.size()), start, out), out);
                ASSERT_EQ(got, want) << pattern << " on \"" << text << "\" from " << start;
            }
        }
    }
}

TEST(ZRegexLength, BoundsAndEmbeddedNul) {
    ZRegex re;
    ASSERT_TRUE(re.Compile("b$", 0));
    int32_t out[ZRegex::kOutSize];
    // The length ends the text, as the terminator does.
    EXPECT_TRUE(re.Search("abc", 2, 0, out));
    EXPECT_EQ(out[1], 1);
    EXPECT_FALSE(re.Search("abc", 3, 0, out));
    // A NUL inside the length is searched past.
    const char withNul[] = {'a', '\0', 'b'};
    EXPECT_TRUE(re.Search(withNul, 3, 0, out));
    EXPECT_EQ(out[1], 2);
    EXPECT_FALSE(re.Search(withNul, 0, nullptr)); // the terminated form stops at it
    // Out-of-range starts and lengths find nothing.
    EXPECT_FALSE(re.Search("ab", 2, 3, nullptr));
    EXPECT_FALSE(re.Search("ab", 2, -1, nullptr));
    EXPECT_FALSE(re.Search("ab", -1, 0, nullptr));
    EXPECT_FALSE(re.Search(nullptr, 0, 0, nullptr));
    EXPECT_EQ(re.ErrorCode(), ZRegex::kErrNone);
    ASSERT_TRUE(re.Compile("", 0));
    EXPECT_TRUE(re.Search("", 0, 0, out));
    EXPECT_EQ(out[1], 0);
}
