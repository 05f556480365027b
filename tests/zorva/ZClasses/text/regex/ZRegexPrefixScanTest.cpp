// Patterns opening with two or more literal bytes are found by a 16-byte
// scan; the same pattern with a lookahead after its first byte has no such
// prefix and takes the plain byte-by-byte path. Both must agree everywhere,
// including hits that straddle the 16-byte blocks and multi-byte text.
#include "ZRegex.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string ScanSpans(ZRegex& re, const std::string& text, int32_t start) {
    int32_t out[ZRegex::kOutSize];
    if (!re.Search(text.data(), int32_t(text.size()), start, out))
        return re.ErrorCode() ? "E" : "N";
    return std::to_string(out[1]) + "," + std::to_string(out[34]);
}

} // namespace

TEST(ZRegexPrefixScan, AgreesWithThePlainPath) {
    struct Pair {
        const char *scanned, *plain;
    } pairs[] = {
        {"http", "h(?=t)ttp"}, {"https?://a+", "h(?=t)ttps?://a+"},     {"tp:", "t(?=p)p:"},
        {"ht", "h(?=t)t"},     {"p\\xC3\\xA9", "p(?=\\xC3)\\xC3\\xA9"}, {"a-b\\d", "a(?=-)-b\\d"}};
    const char* pieces[] = {"h",   "H", "t", "T", "p", "P", "s",        ":",
                            "/",   "a", "-", "b", "1", " ", "\xC3\xA9", "\xE2\x82\xAC",
                            "\xC3"};
    std::mt19937 rng(777);
    for (const Pair& pair : pairs) {
        for (int32_t flags : {0, int32_t(ZRegex::kIgnoreCase)}) {
            ZRegex scanned, plain;
            ASSERT_TRUE(scanned.Compile(pair.scanned, flags));
            ASSERT_TRUE(plain.Compile(pair.plain, flags));
            for (int n = 0; n < 400; n++) {
                std::string text;
                size_t pieceCount = rng() % 120;
                for (size_t i = 0; i < pieceCount; i++)
                    text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
                int32_t start = int32_t(rng() % (text.size() + 1));
                if (n % 2) start = 0;
                ASSERT_EQ(ScanSpans(scanned, text, start), ScanSpans(plain, text, start))
                    << pair.scanned << " flags " << flags << " on \"" << text << "\" from "
                    << start;
            }
        }
    }
}
