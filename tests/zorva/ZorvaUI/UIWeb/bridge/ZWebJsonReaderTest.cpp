// The bridge's field reader: hand-picked cases, then generated envelopes
// read by python3's json module as the reference.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ZTestSupport.h"
#include "ZWebView.h"
#include <nlohmann/json.hpp>

namespace {

// Copies by length instead of stopping at the first NUL, so a decoded value is compared in full.
std::string Str(const char* text, const char* key) {
    ZString out;
    ZWebView::JsonString(out, text, key);
    return std::string(out.CStr(), size_t(out.Length()));
}

// The RawObjects cases show the reader answering "{}" when the member is absent, unclosed or not
// an object, so AgreesWithPython can hand this result straight to a JSON parser.
std::string Raw(const char* text, const char* key) {
    ZString out;
    ZWebView::JsonRawObject(out, text, key);
    return out.CStr();
}

// The offset is that of the character right after the colon, with no whitespace skipped: in ` {
// "t" : 1}` the colon is at 7, so the answer is 8, a space, and whoever reads the value must skip
// it. A key that is missing, nested or cut off before its colon gives -1.
TEST(ZWebJsonReader, FindsOnlyTopLevelMembers) {
    struct Case {
        const char* text;
        const char* key;
        int32_t at;
    } cases[] = {
        {R"({"t":"req"})", "t", 5},
        {R"( { "t" : 1})", "t", 8},
        {R"({"a":{"t":"x"}})", "t", -1},           // nested member
        {R"({"a":["t",{"t":1}],"t":2})", "t", 23}, // after a nested array
        {R"({"x":"t","t":3})", "t", 13},           // a value equal to the key
        {R"(["t",1])", "t", -1},                   // top level not an object
        {R"({"t\"":1})", "t\\\"", 7},              // escapes compared raw
        {R"({"t")", "t", -1},
        {R"({"a":"}"})", "a", 5},
        {"", "t", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZWebView::FindTopLevelKey(c.text, c.key), c.at) << c.text;
    }
}

// The last argument of JsonInt comes back for whatever can't be read as a number, so here a real
// -1 would look the same as a failure. Fractions are cut toward zero (1.9 gives 1), and a value
// one past INT64_MAX gives the fallback instead of being clamped.
TEST(ZWebJsonReader, IntegersAndTheirFallbacks) {
    struct Case {
        const char* text;
        int64_t want;
    } cases[] = {
        {R"({"id":42})", 42},
        {R"({"id": -7})", -7},
        {R"({"id":1.9})", 1},
        {R"({"id":"5"})", -1}, // a string is not a number
        {R"({"id":})", -1},
        {R"({"id":9223372036854775807})", 9223372036854775807LL},
        {R"({"id":-9223372036854775808})", INT64_MIN},
        {R"({"id":9223372036854775808})", -1}, // overflow gives the fallback
        {R"({"id":99999999999999999999999})", -1},
        {R"({"x":{"id":3}})", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZWebView::JsonInt(c.text, "id", -1), c.want) << c.text;
}

TEST(ZWebJsonReader, StringsDecodeEscapes) {
    struct Case {
        const char* text;
        std::string want;
    } cases[] = {
        {R"({"m":"em.bootstrap"})", "em.bootstrap"},
        {R"({"m":"a\"b\\c\/d"})", "a\"b\\c/d"},
        {R"({"m":"\b\f\n\r\t"})", "\b\f\n\r\t"},
        {R"({"m":"\u00e9\u4e2d"})", "\xC3\xA9\xE4\xB8\xAD"},
        {R"({"m":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
        {R"({"m":"\ud83dx"})", "\xEF\xBF\xBDx"}, // lone high surrogate
        {R"({"m":"\ude00"})", "\xEF\xBF\xBD"},   // lone low surrogate
        {R"({"m":"\u12"})", "u12"},              // too few digits
        {R"({"m":"\q"})", "q"},
        {R"({"m":"open)", "open"},   // runs to the end
        {"{\"m\":\"end\\", "end\\"}, // final backslash kept
        {R"({"m":5})", ""},
        {R"({"a":{"m":"x"}})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.text, "m"), c.want) << c.text;
}

// The object comes back exactly as written, escapes included. Braces inside strings must not count
// toward the nesting, even after an escaped quote, or the first two results would end too early.
TEST(ZWebJsonReader, RawObjects) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {R"({"a":{"x":1,"y":{"z":"}"}},"b":2})", R"({"x":1,"y":{"z":"}"}})"},
        {R"({"a":{"s":"\"}"}})", R"({"s":"\"}"})"},
        {R"({"a":[1,2]})", "{}"},
        {R"({"a":"text"})", "{}"},
        {R"({"a":{"open":1)", "{}"},
        {R"({"b":1})", "{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raw(c.text, "a"), c.want) << c.text;
}

// Random envelopes (valid JSON, varied spacing and escapes, nested decoys)
// read by our reader and by python3's json.
// pieces 13 and 14 are lone surrogates.
std::string RandomString(std::mt19937& rng, bool loneSurrogates = true) {
    static const char* pieces[] = {"a",
                                   "Z",
                                   "9",
                                   ".",
                                   " ",
                                   "\\\"",
                                   "\\\\",
                                   "\\/",
                                   "\\n",
                                   "\\t",
                                   "\\u00e9",
                                   "\\u4E2D",
                                   "\\ud83d\\ude00",
                                   "\\ud800",
                                   "\\udfff",
                                   "\xC3\xA9",
                                   "\xE4\xB8\xAD",
                                   "{",
                                   "}",
                                   "[",
                                   ":",
                                   ","};
    std::string s;
    int n = int(rng() % 12);
    for (int i = 0; i < n; ++i) {
        size_t k = rng() % (sizeof pieces / sizeof *pieces);
        // A skipped piece still uses up its turn, so the string just gets shorter. Lone surrogates
        // must stay out of the nested object because the test parses its raw text with nlohmann,
        // which rejects them.
        if (!loneSurrogates && (k == 13 || k == 14)) continue;
        s += pieces[k];
    }
    return s;
}

std::string Space(std::mt19937& rng) {
    static const char* spaces[] = {"", " ", "\n", "\t ", "\r\n"};
    return spaces[rng() % 5];
}

std::string RandomEnvelope(std::mt19937& rng) {
    // The 32-bit draw less 2000000000 runs from -2000000000 to 2294967295, so ids are negative,
    // positive and sometimes beyond a signed 32-bit integer.
    std::string members[] = {
        "\"id\"" + Space(rng) + ":" + Space(rng) + std::to_string(int64_t(rng()) - 2000000000),
        "\"m\":\"" + RandomString(rng) + "\"",
        "\"t\":\"req\"",
        "\"a\":{\"t\":\"x\",\"m\":\"decoy\",\"id\":[1,{\"id\":2}],\"s\":\"" +
            RandomString(rng, false) + "\"}",
    };
    // The nested object repeats the keys t, m and id; shuffling puts it before or after the real
    // ones, so a reader that stops at the first match of any depth gets caught.
    std::shuffle(std::begin(members), std::end(members), rng);
    std::string text = "{" + Space(rng);
    for (int i = 0; i < 4; ++i)
        text += (i ? "," + Space(rng) : "") + members[i];
    return text + Space(rng) + "}";
}

TEST(ZWebJsonReader, AgreesWithPython) {
    // The fixed seed makes a failing envelope come up again on the next run of the same build.
    std::mt19937 rng(2024);
    std::vector<std::string> envelopes;
    std::string input;
    for (int i = 0; i < 400; ++i) {
        envelopes.push_back(RandomEnvelope(rng));
        // Envelopes may contain raw newlines from Space, so a newline can't separate them; no
        // piece holds 0x1E. The script drops the empty part that follows the last separator.
        input += envelopes.back() + "\x1e";
    }
    // Lone surrogates become U+FFFD, as the reader does; the output is one
    // JSON line per envelope: [id, m, t, a re-serialised].
    const char* script = R"PY(
import sys, json, re
def fix(s):
    return re.sub('[\ud800-\udfff]', '\ufffd', s)
for text in sys.stdin.read().split('\x1e')[:-1]:
    v = json.loads(text)
    print(json.dumps([v['id'], fix(v['m']), v['t'], json.dumps(v['a'], sort_keys=True)]))
)PY";
    int code = 0;
    std::string out = ztest::RunPython(script, input, &code);
    ASSERT_EQ(code, 0) << out;
    size_t at = 0;
    for (const std::string& env : envelopes) {
        // json.dumps escapes newlines inside strings, so each newline in the output ends one
        // result, and results come in the order of the envelopes.
        size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        nlohmann::json want = nlohmann::json::parse(out.substr(at, end - at));
        at = end + 1;
        EXPECT_EQ(ZWebView::JsonInt(env.c_str(), "id", -1), want[0].get<int64_t>()) << env;
        EXPECT_EQ(Str(env.c_str(), "m"), want[1].get<std::string>()) << env;
        EXPECT_EQ(Str(env.c_str(), "t"), want[2].get<std::string>()) << env;
        nlohmann::json raw = nlohmann::json::parse(Raw(env.c_str(), "a"));
        // The fourth item is JSON text inside a JSON string, hence the second parse. Dumping both
        // sides from nlohmann objects, which sort their keys, removes differences of spacing, key
        // order and escape spelling.
        EXPECT_EQ(raw.dump(), nlohmann::json::parse(want[3].get<std::string>()).dump()) << env;
    }
}

} // namespace
