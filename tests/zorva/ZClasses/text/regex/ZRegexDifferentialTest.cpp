// Differential runs of the regex engine against python3's re on generated
// patterns and subjects. Known differences are kept out of the generator:
// backreferences to unset groups (ours match empty), variable-length
// lookbehind, '$' before a final newline, CR as a line break, \B on an
// empty text, and loops whose body can match empty (our empty pass fails its
// loop check, python ends the loop). Possessive quantifiers are left out
// because python 3.11's are unreliable; they are checked against atomic
// groups below.
#include "ZRegex.h"

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

namespace {

struct Generator {
    std::mt19937 rng;
    bool nullableLoop = false; // an unbounded loop whose body can match empty

    explicit Generator(uint32_t seed) : rng(seed) {}
    int Pick(int n) { return static_cast<int>(rng() % n); }

    // Returns the pattern and whether it can match empty.
    std::string Atom(int depth, bool* empty, bool* quantifiable) {
        static const char* kLeaves[] = {"a",     "b",   "c",   ".",   "[ab]", "[^a]",
                                        "[a-c]", "\\d", "\\w", "\\s", "1",    " "};
        static const char* kAnchors[] = {"^",      "$",      "\\b",          "\\B",
                                         "(?<=a)", "(?<!b)", "(?<=\\d[ab])", "(?<![^a]\\s)"};
        *quantifiable = true;
        *empty = false;
        int k = depth > 1 ? Pick(7) : Pick(10);
        if (k <= 5) return kLeaves[Pick(12)];
        if (k == 6) {
            *quantifiable = false;
            *empty = true;
            return kAnchors[Pick(8)];
        }
        static const char* kOpen[] = {"(", "(?:", "(?>", "(?=", "(?!"};
        int g = Pick(5);
        std::string body = Alternation(depth + 1, empty);
        if (g >= 3) *quantifiable = false, *empty = true;
        return kOpen[g] + body + ")";
    }

    std::string Quantifier(bool bodyEmpty) {
        static const char* kQ[] = {"*", "+", "?", "{1,2}", "{2}", "{0,}", "{2,}"};
        int q = Pick(7);
        if (bodyEmpty && (q == 0 || q == 1 || q == 5 || q == 6)) nullableLoop = true;
        std::string s = kQ[q];
        if (Pick(5) == 0) s += "?";
        return s;
    }

    std::string Sequence(int depth, bool* empty) {
        std::string s;
        *empty = true;
        int n = 1 + Pick(3);
        for (int i = 0; i < n; i++) {
            bool atomEmpty, quantifiable;
            std::string a = Atom(depth, &atomEmpty, &quantifiable);
            if (quantifiable && Pick(3) == 0) {
                a += Quantifier(atomEmpty);
                atomEmpty = true;
            }
            *empty = *empty && atomEmpty;
            s += a;
        }
        return s;
    }

    std::string Alternation(int depth, bool* empty) {
        std::string s = Sequence(depth, empty);
        int n = Pick(depth > 0 ? 2 : 3);
        for (int i = 0; i < n; i++) {
            bool e;
            s += "|" + Sequence(depth, &e);
            *empty = *empty || e;
        }
        return s;
    }

    std::string Subject() {
        static const char kChars[] = "aabbc1 _";
        std::string s;
        int n = 1 + Pick(13); // python's \\B never matches an empty string
        for (int i = 0; i < n; i++)
            s += kChars[Pick(8)];
        return s;
    }
};

struct DiffCase {
    std::string pattern, subject;
    int32_t flags;
    bool spansOnly; // compare the whole match only
};

std::string DiffSpans(const DiffCase& c) {
    ZRegex re;
    if (!re.Compile(c.pattern.c_str(), c.flags)) return "C" + std::to_string(re.ErrorCode());
    int32_t out[ZRegex::kOutSize];
    if (!re.Search(c.subject.c_str(), 0, out)) return re.ErrorCode() ? "E" : "N";
    std::string s;
    int32_t groups = c.spansOnly ? 1 : out[0];
    for (int32_t g = 0; g < groups; g++)
        s += (g ? " " : "") + std::to_string(out[1 + g]) + "," + std::to_string(out[34 + g]);
    return s;
}

// Reads "pattern TAB subject TAB flags TAB spans-only" lines and prints each
// search's spans, "N" for no match or "P" when python rejects the pattern.
const char* const kPythonSearch = R"(
import re, sys
for line in sys.stdin.read().split('\n')[:-1]:
    p, s, f, only = line.split('\t')
    flags = re.ASCII | (re.IGNORECASE if f == '1' else 0)
    try:
        m = re.search(p, s, flags)
    except re.error:
        print('P'); continue
    if not m:
        print('N'); continue
    n = 1 if only == '1' else (m.re.groups + 1)
    print(' '.join('%d,%d' % m.span(g) for g in range(n)))
)";

std::string InputLine(const DiffCase& c) {
    return c.pattern + "\t" + c.subject + "\t" + std::to_string(c.flags) + "\t" +
           (c.spansOnly ? "1" : "0") + "\n";
}

} // namespace

TEST(ZRegexDifferential, GeneratedPatternsMatchPythonRe) {
    Generator gen(1234567);
    std::vector<DiffCase> cases;
    std::string input;
    for (int p = 0; p < 5000; p++) {
        gen.nullableLoop = false;
        bool empty;
        std::string pattern = gen.Alternation(0, &empty);
        int32_t flags = gen.Pick(4) == 0 ? ZRegex::kIgnoreCase : 0;
        for (int s = 0; s < 4; s++) {
            DiffCase c{pattern, gen.Subject(), flags, gen.nullableLoop};
            if (flags && s == 0) c.subject = "AbC a1B";
            input += InputLine(c);
            cases.push_back(c);
        }
    }
    int rc;
    std::string out = ztest::RunPython(kPythonSearch, input, &rc);
    ASSERT_EQ(rc, 0);
    std::istringstream lines(out);
    std::string want;
    int compared = 0, failures = 0;
    for (const DiffCase& c : cases) {
        ASSERT_TRUE(std::getline(lines, want));
        if (want == "P" || c.spansOnly) continue; // python rejects it, or a loop can pass empty
        compared++;
        std::string got = DiffSpans(c);
        if (got != want && failures++ < 20)
            ADD_FAILURE() << "pattern /" << c.pattern << "/ flags " << c.flags << " subject \""
                          << c.subject << "\": got " << got << ", python " << want;
    }
    EXPECT_GT(compared, 15000);
}

// A possessive quantifier is an atomic group around the quantified atom.
TEST(ZRegexDifferential, PossessiveEqualsAtomicGroup) {
    Generator gen(99);
    static const char* kQ[] = {"*", "+", "?", "{1,2}", "{2,}"};
    for (int p = 0; p < 2000; p++) {
        bool empty, quantifiable;
        std::string atom;
        do
            atom = gen.Atom(1, &empty, &quantifiable);
        while (!quantifiable);
        std::string q = kQ[gen.Pick(5)];
        std::string tail = gen.Sequence(2, &empty);
        DiffCase possessive{atom + q + "+" + tail, gen.Subject(), 0, true};
        DiffCase atomic{"(?>" + atom + q + ")" + tail, possessive.subject, 0, true};
        ASSERT_EQ(DiffSpans(possessive), DiffSpans(atomic))
            << possessive.pattern << " on " << possessive.subject;
    }
}

// Mail-text patterns whose search skips ahead: first-byte sets of three to
// eight bytes, and a required byte that is absent, late or early.
TEST(ZRegexDifferential, SkippingSearchesMatchPythonRe) {
    const char* patterns[] = {"urgent|invoice|password|verify your account",
                              "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}",
                              "https?://[A-Za-z0-9.-]+(?:/[A-Za-z0-9._~%/?#&=+-]*)?",
                              "(?:ab|cd|ef)x",
                              "[a-d]+=[0-9]",
                              "\\w+:\\s*\\d",
                              "(a|b)c?;",
                              "ab|Cd|e:f|ac"};
    const char* subjects[] = {"nothing to see here",
                              "Please VERIFY YOUR ACCOUNT now",
                              "mail me at user1.name@example3.com today",
                              "user@host but no dot",
                              "see https://www.example.org/path/12?id=5 and more",
                              "http:/ broken https:// x",
                              "zzzabx cdx",
                              "ab=1 cd=2",
                              "key:   7",
                              "key: x",
                              "b; a;",
                              "ac",
                              "xcD e:F",
                              "a",
                              ""};
    std::vector<DiffCase> cases;
    std::string input;
    for (const char* p : patterns)
        for (const char* s : subjects)
            for (int32_t flags : {0, int32_t(ZRegex::kIgnoreCase)}) {
                std::string text = s;
                for (int i = 0; i < 3; i++)
                    text = "filler words " + text + " more filler";
                cases.push_back(DiffCase{p, text, flags, false});
                input += InputLine(cases.back());
            }
    int rc;
    std::string out = ztest::RunPython(kPythonSearch, input, &rc);
    ASSERT_EQ(rc, 0);
    std::istringstream lines(out);
    std::string want;
    for (const DiffCase& c : cases) {
        ASSERT_TRUE(std::getline(lines, want));
        EXPECT_EQ(DiffSpans(c), want)
            << "/" << c.pattern << "/ " << c.flags << " \"" << c.subject << "\"";
    }
}
