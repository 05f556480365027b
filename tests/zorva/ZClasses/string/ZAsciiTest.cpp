// The ASCII helpers against the C library in the "C" locale (tolower,
// strncasecmp, strcasestr, isxdigit, "%02x"), over every byte value, so
// UTF-8 and control bytes are checked to pass through unfolded.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>

#include "ZAscii.h"

namespace {

TEST(ZAscii, FoldsOnlyAsciiLettersOfEveryByte) {
    for (int b = 0; b < 256; b++) {
        // Where char is signed, bytes from 128 up become negative here; the uint8_t casts below
        // bring results back to 0..255, the range tolower and toupper return.
        char c = char(b);
        EXPECT_EQ(uint8_t(ZAscii::Lower(c)), tolower(b)) << b;
        EXPECT_EQ(uint8_t(ZAscii::Upper(c)), toupper(b)) << b;
        EXPECT_EQ(ZAscii::IsLetter(c), isalpha(b) != 0) << b;
        EXPECT_EQ(ZAscii::IsDigit(c), isdigit(b) != 0) << b;
        int want = -1;
        // strtol returns 0 for text that is no number, so it is asked only about real hex digits;
        // the rest must give -1.
        if (isxdigit(b)) {
            char text[2] = {c, 0};
            want = int(strtol(text, nullptr, 16));
        }
        EXPECT_EQ(ZAscii::HexValue(c), want) << b;
    }
}

TEST(ZAscii, HexEncodeMatchesPrintf) {
    uint8_t bytes[256];
    for (int i = 0; i < 256; i++)
        bytes[i] = uint8_t(i);
    std::string lower, upper;
    for (int i = 0; i < 256; i++) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", i);
        lower += pair;
        snprintf(pair, sizeof pair, "%02X", i);
        upper += pair;
    }
    // Two characters for each of 256 bytes; the '?' fill makes any place left unwritten show up.
    std::string out(512, '?');
    ZAscii::HexEncode(bytes, 256, out.data());
    EXPECT_EQ(out, lower);
    ZAscii::HexEncode(bytes, 256, out.data(), true);
    EXPECT_EQ(out, upper);
    ZAscii::HexEncode(bytes, 0, out.data());
    EXPECT_EQ(out, upper); // nothing written
}

TEST(ZAscii, Cases) {
    // Each row goes through all four helpers. find is a byte offset, or -1 when the word is
    // absent: "MIXED" starts at 10, after "multipart/". An empty word is found at 0, even in empty
    // text. "aaab" with "AAB" needs the search to restart one byte after a partial match.
    struct Case {
        const char* text;
        const char* word;
        bool equal, startsWith;
        int32_t find;
    } cases[] = {
        {"Content-Type", "content-type", true, true, 0},
        {"begin:vcard", "BEGIN:VCARD", true, true, 0},
        {"BEGIN:VCAR", "BEGIN:VCARD", false, false, -1},
        {"multipart/Mixed; boundary=x", "MIXED", false, false, 10},
        {"abc", "", false, true, 0},
        {"", "", true, true, 0},
        {"Ärger", "äRGER", false, false, -1}, // UTF-8 letters are not folded
        {"x\xC3\x84y", "\xC3\x84Y", false, false, 1},
        {"[\\]^_`", "{|}~\x7f@", false, false, -1}, // neighbours of the letters
        {"aaab", "AAB", false, false, 1},
    };
    for (const Case& c : cases) {
        int32_t n = int32_t(strlen(c.text)), m = int32_t(strlen(c.word));
        EXPECT_EQ(ZAscii::EqualNoCase(c.text, n, c.word, m), c.equal) << c.text;
        EXPECT_EQ(ZAscii::StartsWithNoCase(c.text, n, c.word), c.startsWith) << c.text;
        EXPECT_EQ(ZAscii::FindNoCase(c.text, n, c.word), c.find) << c.text;
        EXPECT_EQ(ZAscii::ContainsNoCase(c.text, n, c.word), c.find >= 0) << c.text;
    }
    // Lengths bound the text: nothing past them is read or matched.
    EXPECT_FALSE(ZAscii::StartsWithNoCase("HTTP://x", 4, "http:"));
    EXPECT_EQ(ZAscii::FindNoCase("xxGMT", 4, "gmt"), -1);
}

// Random texts over a small alphabet of both cases (many partial matches)
// against strncasecmp and strcasestr.
TEST(ZAscii, RandomTextsMatchTheCLibrary) {
    std::mt19937_64 rng(7);
    // The two bytes of "Ä" are drawn separately, so broken UTF-8 occurs too. The "- 1" below
    // leaves out the terminator, which would end the text early for the C functions.
    const char alphabet[] = "aAbB\xC3\x84-";
    auto text = [&](size_t length) {
        std::string s(length, 'a');
        for (char& c : s)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        return s;
    };
    for (int round = 0; round < 20000; round++) {
        // Texts have 0 to 23 bytes and words 0 to 4, so empty words and words longer than the text
        // both come up.
        std::string h = text(rng() % 24), n = text(rng() % 5);
        int32_t hl = int32_t(h.size());
        const char* p = strcasestr(h.c_str(), n.c_str());
        int32_t want = p ? int32_t(p - h.c_str()) : -1;
        ASSERT_EQ(ZAscii::FindNoCase(h.data(), hl, n.c_str()), want) << h << " / " << n;
        bool starts = n.size() <= h.size() && strncasecmp(h.c_str(), n.c_str(), n.size()) == 0;
        ASSERT_EQ(ZAscii::StartsWithNoCase(h.data(), hl, n.c_str()), starts) << h << " / " << n;
        // This form of EqualNoCase takes one length for both sides, so h must have at least that
        // many bytes.
        if (n.size() <= h.size()) {
            bool equal = strncasecmp(h.c_str(), n.c_str(), n.size()) == 0;
            ASSERT_EQ(ZAscii::EqualNoCase(h.data(), n.data(), int32_t(n.size())), equal);
        }
    }
}

} // namespace
