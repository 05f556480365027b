// Reference splitting, dot-segment removal, resolution and recomposition.
#include "ZUrl.h"

#include "ZTestSupport.h"

#include "ZTestText.h"
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ztest::Str;

struct ResolveCase {
    const char* reference;
    const char* expected;
};

// RFC 3986 section 5.4.1 and 5.4.2 against the base "http://a/b/c/d;p?q".
constexpr ResolveCase kRfcExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

TEST(ZUrl, ResolvesTheRfcExamples) {
    for (const ResolveCase& c : kRfcExamples)
        EXPECT_EQ(Str(ZUrl::Resolve("http://a/b/c/d;p?q", c.reference)), c.expected)
            << "reference " << c.reference;
}

TEST(ZUrl, ResolveNullArguments) {
    EXPECT_EQ(Str(ZUrl::Resolve("http://a/", nullptr)), "http://a/");
    EXPECT_EQ(Str(ZUrl::Resolve(nullptr, "g")), "g");
    EXPECT_EQ(Str(ZUrl::Resolve(nullptr, nullptr)), "");
    // A base with an authority and no path merges with a "/".
    EXPECT_EQ(Str(ZUrl::Resolve("http://host", "g")), "http://host/g");
    EXPECT_EQ(Str(ZUrl::Resolve("http://host?q", "")), "http://host?q");
}

struct SplitCase {
    const char* text;
    const char* scheme;
    const char* authority;
    const char* path;
    const char* query;
    const char* fragment;
    int hasAuthority, hasQuery, hasFragment;
};

constexpr SplitCase kSplits[] = {
    {"https://user@h:8080/p/q?x=1#f", "https", "user@h:8080", "/p/q", "x=1", "f", 1, 1, 1},
    {"http://h?#", "http", "h", "", "", "", 1, 1, 1},
    {"http://h", "http", "h", "", "", "", 1, 0, 0},
    {"//h/p", "", "h", "/p", "", "", 1, 0, 0},
    {"a b:c", "", "", "a b:c", "", "", 0, 0, 0}, // a space ends the scheme run
    {"x:", "x", "", "", "", "", 0, 0, 0},
    {"1a:b", "", "", "1a:b", "", "", 0, 0, 0}, // a scheme starts with a letter
    {"a:", "a", "", "", "", "", 0, 0, 0},
    {"mailto:a@b?subject=x", "mailto", "", "a@b", "subject=x", "", 0, 1, 0},
    {"?q#a?b#c", "", "", "", "q", "a?b#c", 0, 1, 1},
    {"", "", "", "", "", "", 0, 0, 0},
    {"s+v-1.x://[::1]:80", "s+v-1.x", "[::1]:80", "", "", "", 1, 0, 0},
};

TEST(ZUrl, SplitsIntoFiveParts) {
    for (const SplitCase& c : kSplits) {
        ZUrlParts p;
        ASSERT_TRUE(ZUrl::Split(c.text, &p));
        EXPECT_EQ(Str(p.scheme), c.scheme) << c.text;
        EXPECT_EQ(Str(p.authority), c.authority) << c.text;
        EXPECT_EQ(Str(p.path), c.path) << c.text;
        EXPECT_EQ(Str(p.query), c.query) << c.text;
        EXPECT_EQ(Str(p.fragment), c.fragment) << c.text;
        EXPECT_EQ(p.hasAuthority, c.hasAuthority) << c.text;
        EXPECT_EQ(p.hasQuery, c.hasQuery) << c.text;
        EXPECT_EQ(p.hasFragment, c.hasFragment) << c.text;
        // Recomposing gives the text back, empty query and fragment included.
        EXPECT_EQ(Str(ZUrl::Compose(p)), c.text);
    }
    ZUrlParts p;
    EXPECT_FALSE(ZUrl::Split(nullptr, &p));
    EXPECT_FALSE(ZUrl::Split("x", nullptr));
}

TEST(ZUrl, RemovesDotSegments) {
    const char* cases[][2] = {
        {"/a/b/c/./../../g", "/a/g"},
        {"mid/content=5/../6", "mid/6"},
        {"../a", "a"},
        {"./a", "a"},
        {"/..", "/"},
        {"/.", "/"},
        {".", ""},
        {"..", ""},
        {"a/..", "/"},
        {"/a/b/..", "/a/"},
        {"//a/../b", "//b"},
        {"", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(Str(ZUrl::RemoveDotSegments(c[0])), c[1]) << c[0];
    EXPECT_EQ(Str(ZUrl::RemoveDotSegments(nullptr)), "");
}

// Random references built from the pieces where resolution goes wrong
// (dot segments, empty segments, bare "?" and "#", schemes, authorities),
// resolved against several bases by us and by python3-rfc3986.
std::vector<std::string> RandomReferences(size_t count) {
    // No empty segments: the package collapses "//" inside paths.
    static const char* kSegments[] = {"a", ".", "..", "g;x", "b.c", "..g", "%2e", "x:y", "%2E%2e"};
    static const char* kHeads[] = {"", "", "/", "//h", "http:", "http://k", "s:"};
    static const char* kTails[] = {"", "", "?", "?q", "#", "#f", "?q#f", "?a/../b"};
    std::mt19937 rng(34);
    std::vector<std::string> out;
    while (out.size() < count) {
        std::string r = kHeads[rng() % 7];
        int n = int(rng() % 5);
        for (int i = 0; i < n; i++) {
            if (i > 0 || (!r.empty() && r.back() != ':') || rng() % 2) r += "/";
            r += kSegments[rng() % 9];
        }
        r += kTails[rng() % 8];
        // Drop references whose first segment would read as a scheme.
        if (r.find(':') != std::string::npos && r.find(':') < r.find('/') && r.rfind("http", 0) &&
            r.rfind("s:", 0))
            continue;
        out.push_back(r);
    }
    return out;
}

// The package upper-cases percent-encodings; resolution leaves them alone.
std::string UpperPercent(std::string s) {
    for (size_t i = 0; i + 2 < s.size(); i++)
        if (s[i] == '%') {
            s[i + 1] = char(toupper(s[i + 1]));
            s[i + 2] = char(toupper(s[i + 2]));
        }
    return s;
}

// Where the package parts from RFC 3986 section 5.2.4: when dot removal
// consumes the first segment of a path, the RFC leaves a "/" in front ("a/.."
// gives "/", "a/../b" gives "/b"); the package leaves none.
bool PackageDropsRoot(const std::string& ours, const std::string& package) {
    ZUrlParts o, p;
    ZUrl::Split(ours.c_str(), &o);
    ZUrl::Split(package.c_str(), &p);
    if (p.path.CharAt(0) == '/') return false;
    p.path = ZString::FromCString("/") + p.path;
    return Str(ZUrl::Compose(p)) == ours;
}

// The package also drops an empty authority and, under a base with a
// relative path, the root that dot removal leaves; the cases below pin the
// RFC results instead.
bool HasEmptyAuthority(const std::string& reference) {
    ZUrlParts p;
    ZUrl::Split(reference.c_str(), &p);
    return p.hasAuthority && p.authority.IsEmpty();
}

TEST(ZUrl, KeepsEmptyAuthorityAndRoot) {
    EXPECT_EQ(Str(ZUrl::Resolve("http://a/b", "///g")), "http:///g");
    EXPECT_EQ(Str(ZUrl::Resolve("http://a/b", "///..//g")), "http:////g");
    // Dot removal that empties a path leaves its root.
    EXPECT_EQ(Str(ZUrl::Resolve("http://a/b", "http:g;x/..")), "http:/");
    EXPECT_EQ(Str(ZUrl::Resolve("http://a/b", "//h/../../?")), "http://h/?");
    EXPECT_EQ(Str(ZUrl::Resolve("s:a/b", "../x")), "s:/x");
    EXPECT_EQ(Str(ZUrl::Resolve("file:///x/y/", "z")), "file:///x/y/z");
}

TEST(ZUrl, ResolveAgreesWithRfc3986Package) {
    const std::vector<std::string> bases = {"http://a/b/c/d;p?q", "https://h",
                                            "http://h/",          "s:/a/b",
                                            "file://h/x/y/",      "http://h/a/..b/c?x"};
    std::vector<std::string> refs = RandomReferences(600);
    std::ostringstream input;
    for (const std::string& b : bases)
        for (const std::string& r : refs)
            input << b << '\t' << r << '\n';
    const char* script = R"(
import sys, rfc3986
for line in sys.stdin.read().split('\n')[:-1]:
    b, r = line.split('\t')
    print(rfc3986.uri_reference(r).resolve_with(b, strict=True).unsplit())
)";
    int code = 0;
    std::string out = ztest::RunPython(script, input.str(), &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    int mismatches = 0;
    for (const std::string& b : bases)
        for (const std::string& r : refs) {
            std::string expected;
            std::getline(lines, expected);
            if (HasEmptyAuthority(r)) continue;
            std::string ours = UpperPercent(Str(ZUrl::Resolve(b.c_str(), r.c_str())));
            expected = UpperPercent(expected);
            if (ours != expected && PackageDropsRoot(ours, expected)) continue;
            if (ours != expected && mismatches++ < 10)
                ADD_FAILURE() << b << " + " << r << ": ours " << ours << ", rfc3986 " << expected;
        }
}

} // namespace
