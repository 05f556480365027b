// Simple case folding and the caseless search, checked against python3's
// str.casefold: every assigned code point, and random texts of letters
// whose case classes cross scripts and byte lengths (the Kelvin sign and
// "k", long s and "s", Greek final sigma, Cyrillic's narrow o).
#include "ZCaseFold.h"
#include "ZCaselessFind.h"

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ZTestSupport.h"

namespace {

// Per assigned code point whose casefold differs: "F cp f1 f2 ..." (hex);
// then the assigned ranges: "A first last".
const char kFoldScript[] = R"(
import sys, unicodedata
out = []
start = None
for cp in range(0x110000):
    assigned = not (0xD800 <= cp <= 0xDFFF) and unicodedata.category(chr(cp)) != 'Cn'
    if assigned:
        folded = chr(cp).casefold()
        if folded != chr(cp):
            out.append('F %x %s' % (cp, ' '.join('%x' % ord(c) for c in folded)))
        if start is None: start = cp
    elif start is not None:
        out.append('A %x %x' % (start, cp - 1)); start = None
if start is not None: out.append('A %x %x' % (start, 0x10FFFF))
sys.stdout.write('\n'.join(out) + '\n')
)";

TEST(ZCaseFold, SimpleFoldingAgreesWithPython) {
    int rc = -1;
    std::istringstream in(ztest::RunPython(kFoldScript, "", &rc));
    ASSERT_EQ(rc, 0);
    std::map<uint32_t, std::vector<uint32_t>> casefold;
    std::vector<std::pair<uint32_t, uint32_t>> assigned;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        uint32_t a = 0, b = 0;
        words >> kind >> std::hex >> a;
        if (kind == "A") {
            words >> b;
            assigned.emplace_back(a, b);
            continue;
        }
        while (words >> b)
            casefold[a].push_back(b);
    }
    ASSERT_GT(casefold.size(), 1400u);
    auto pythonFold = [&](uint32_t cp) {
        auto at = casefold.find(cp);
        return at == casefold.end() ? std::vector<uint32_t>{cp} : at->second;
    };
    int folded = 0;
    for (auto [first, last] : assigned)
        for (uint32_t cp = first; cp <= last; cp++) {
            uint32_t ours = ZCaseFold::Simple(cp);
            std::vector<uint32_t> theirs = pythonFold(cp);
            if (theirs.size() == 1)
                ASSERT_EQ(ours, theirs[0]) << std::hex << cp;
            else // full folding only: one character kept, or one of the same class
                ASSERT_TRUE(ours == cp || pythonFold(ours) == theirs) << std::hex << cp;
            folded += ours != cp;
        }
    EXPECT_GT(folded, 1400);
    EXPECT_EQ(ZCaseFold::Simple(0x110000), 0x110000u);
    EXPECT_EQ(ZCaseFold::Simple(0xFFFFFFFF), 0xFFFFFFFFu);
}

// The sources of a folded value are exactly the code points folding to it.
TEST(ZCaseFold, SourcesAreTheRestOfTheClass) {
    std::map<uint32_t, std::vector<uint32_t>> classes;
    for (uint32_t cp = 0; cp < 0x110000; cp++)
        if (ZCaseFold::Simple(cp) != cp) classes[ZCaseFold::Simple(cp)].push_back(cp);
    for (uint32_t cp = 0; cp < 0x110000; cp++) {
        uint32_t out[ZCaseFold::kMaxSources];
        int32_t n = ZCaseFold::Sources(cp, out);
        auto at = classes.find(cp);
        std::vector<uint32_t> expect = at == classes.end() ? std::vector<uint32_t>{} : at->second;
        ASSERT_EQ(std::vector<uint32_t>(out, out + n), expect) << std::hex << cp;
    }
    uint32_t out[ZCaseFold::kMaxSources];
    ASSERT_EQ(ZCaseFold::Sources('k', out), 2);
    EXPECT_EQ(out[0], uint32_t('K'));
    EXPECT_EQ(out[1], 0x212Au);
}

// Python's answer: the byte offset of the first place where every
// character of the needle has the casefold of the text's character there.
const char kFindScript[] = R"(
import json, sys
out = []
for text, needle in json.load(sys.stdin):
    found = -1
    for i in range(len(text) - len(needle) + 1):
        if all(text[i + j].casefold() == needle[j].casefold() for j in range(len(needle))):
            found = len(text[:i].encode()); break
    out.append(found)
json.dump(out, sys.stdout)
)";

// Finds each pair's needle in its text as python does, stopping at the first
// that differs; returns how many python found.
int ExpectFindsAsPython(const nlohmann::json& pairs) {
    int rc = -1;
    nlohmann::json expect = nlohmann::json::parse(ztest::RunPython(kFindScript, pairs.dump(), &rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(expect.size(), pairs.size());
    int found = 0;
    for (size_t i = 0; i < pairs.size() && i < expect.size(); i++) {
        std::string t = pairs[i][0], n = pairs[i][1];
        ZCaselessNeedle needle;
        int at = needle.Init(n.data(), int32_t(n.size()))
                     ? needle.FindIn(t.data(), int32_t(t.size()))
                     : -2;
        if (at != expect[i].get<int>()) {
            ADD_FAILURE() << "'" << n << "' in '" << t << "': " << at << ", python " << expect[i];
            break;
        }
        found += at >= 0;
    }
    return found;
}

TEST(ZCaselessNeedle, FindsWhatPythonFinds) {
    // Case classes; each member's casefold is one character or is shared
    // by its class alone, so python's per-character test is the simple
    // folding.
    const std::vector<std::vector<std::string>> classes = {{"a", "A"},
                                                           {"k", "K", "\u212A"},
                                                           {"s", "S", "\u017F"},
                                                           {"\u00E4", "\u00C4"},
                                                           {"\u00E9", "\u00C9"},
                                                           {"\u03C3", "\u03A3", "\u03C2"},
                                                           {"\u0451", "\u0401"},
                                                           {"\u043E", "\u041E", "\u1C82"},
                                                           {"\u00DF", "\u1E9E"},
                                                           {"i", "I"},
                                                           {"\u0130"},
                                                           {"\u0131"},
                                                           {"\u5B63"},
                                                           {"1"},
                                                           {" "},
                                                           {"\uFB00"},
                                                           {"f"},
                                                           {"\U00010428", "\U00010400"}};
    std::mt19937 rng(97);
    auto pick = [&](const std::vector<std::string>& c) { return c[rng() % c.size()]; };
    nlohmann::json pairs = nlohmann::json::array();
    for (int round = 0; round < 4000; round++) {
        std::vector<int> text(rng() % 12), needle(1 + rng() % 4);
        for (int& c : text)
            c = int(rng() % classes.size());
        for (int& c : needle)
            c = int(rng() % classes.size());
        if (rng() % 2 == 0 && text.size() >= needle.size()) { // planted, cases chosen anew
            size_t at = rng() % (text.size() - needle.size() + 1);
            for (size_t i = 0; i < needle.size(); i++)
                text[at + i] = needle[i];
        }
        std::string t, n;
        for (int c : text)
            t += pick(classes[size_t(c)]);
        for (int c : needle)
            n += pick(classes[size_t(c)]);
        pairs.push_back({t, n});
    }
    EXPECT_GT(ExpectFindsAsPython(pairs), 1500); // the planted ones, at least
}

std::string Utf8(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// A text shorter than any match is refused by its length alone. Folding
// changes byte lengths (the Kelvin sign three bytes, "k" one; long s two,
// "s" one; capital sharp s three, "ß" two), so the bound must be what the
// shortest member of each case class takes: every member of every class,
// as needle, finds every member as the whole text, alone and in a needle
// of every class's longest member against the text of every shortest.
TEST(ZCaselessNeedle, ShortestMatchesAreFound) {
    std::map<uint32_t, std::vector<uint32_t>> classes;
    for (uint32_t cp = 0; cp < 0x110000; cp++)
        if (ZCaseFold::Simple(cp) != cp) classes[ZCaseFold::Simple(cp)].push_back(cp);
    std::string longest, shortest;
    int changed = 0;
    for (auto& [folded, members] : classes) {
        members.push_back(folded);
        std::string lo = Utf8(members[0]), hi = lo;
        for (uint32_t a : members) {
            std::string needle = Utf8(a);
            ZCaselessNeedle prepared;
            ASSERT_TRUE(prepared.Init(needle.data(), int32_t(needle.size())));
            for (uint32_t b : members) {
                std::string text = Utf8(b);
                ASSERT_EQ(prepared.FindIn(text.data(), int32_t(text.size())), 0)
                    << std::hex << a << " in " << b;
                changed += text.size() != needle.size();
            }
            if (needle.size() < lo.size()) lo = needle;
            if (needle.size() > hi.size()) hi = needle;
        }
        longest += hi;
        shortest += lo;
    }
    EXPECT_GT(changed, 50) << "members of one class that differ in length";
    ZCaselessNeedle prepared;
    ASSERT_TRUE(prepared.Init(longest.data(), int32_t(longest.size())));
    EXPECT_EQ(prepared.FindIn(shortest.data(), int32_t(shortest.size())), 0);
    EXPECT_EQ(prepared.FindIn(shortest.data(), int32_t(shortest.size()) - 1), -1);
    std::string wider = "x" + longest;
    EXPECT_EQ(prepared.FindIn(wider.data(), int32_t(wider.size())), 1);
}

// Keywords whose first letter also folds from outside ASCII ("s" from the
// long s, "k" from the Kelvin sign), in texts long enough for the
// eight-byte scan, the variants planted at every alignment: found where
// python finds them.
TEST(ZCaselessNeedle, FirstLettersThatFoldFromOutsideAscii) {
    const char* const needles[] = {"status", "Kiosk", "sales report", "straße", "sync", "k"};
    const char* const variants[][3] = {{"s", "S", "\u017F"}, {"k", "K", "\u212A"}};
    std::mt19937 rng(5);
    nlohmann::json pairs = nlohmann::json::array();
    for (const char* n : needles)
        for (int at = 0; at < 20; at++)
            for (int variant = 0; variant < 3; variant++) {
                std::string needle = n;
                bool k = needle[0] == 'k' || needle[0] == 'K';
                std::string text(size_t(at), 'a');
                for (char& c : text)
                    c = "aeiou tSk"[rng() % 9]; // "S" and "k" as near misses
                text += variants[k][variant];
                if (rng() % 4 == 0) text += 'x'; // no match
                text += needle.substr(1);
                text += std::string(rng() % 12, 'y');
                pairs.push_back({text, needle});
            }
    ExpectFindsAsPython(pairs);
}

// A needle longer than the inline units, bytes that are no UTF-8, and the
// empty needle.
TEST(ZCaselessNeedle, LongNeedlesBrokenBytesAndNothing) {
    std::string upper, lower;
    for (int i = 0; i < 40; i++) {
        upper += "ÄÖÜ";
        lower += "äöü";
    }
    std::string text = "x" + lower + "y";
    ZCaselessNeedle needle;
    ASSERT_TRUE(needle.Init(upper.data(), int32_t(upper.size())));
    EXPECT_EQ(needle.FindIn(text.data(), int32_t(text.size())), 1);
    EXPECT_EQ(needle.FindIn(lower.data(), int32_t(lower.size()) - 1), -1);

    const char broken[] = "\xC3(\xFF";
    ASSERT_TRUE(needle.Init(broken, 3));
    EXPECT_EQ(needle.FindIn("ab\xC3(\xFF", 5), 2);
    EXPECT_EQ(needle.FindIn("ab\xC3(\xFE", 5), -1);
    // A lone lead byte is found inside a sequence, as bytes are.
    ASSERT_TRUE(needle.Init("\xC3", 1));
    EXPECT_EQ(needle.FindIn("a\xC3\xA4", 3), 1);

    ASSERT_TRUE(needle.Init(nullptr, 0));
    EXPECT_EQ(needle.FindIn("abc", 3), 0);
    EXPECT_EQ(needle.FindIn("", 0), 0);
}

} // namespace
