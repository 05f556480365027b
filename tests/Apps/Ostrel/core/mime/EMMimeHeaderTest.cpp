// Encoded words against Python's email.header, the cases where our decoder
// keeps the deliberately simple rules, and the header sanitisers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EMMimeHeader.h"
#include "ZTestSupport.h"

namespace {

// Goes through C strings both ways, so a value or result holding a NUL would be compared only up
// to it.
std::string Decode(const std::string& value) {
    return EMMime::DecodeRfc2047(value.c_str()).CStr();
}

// text is UTF-8 whatever charset says: the script transcodes it for modes B and Q, while F ignores
// charset and writes UTF-8.
struct Word {
    const char* charset;
    char mode; // B, Q, or F: Python's own folded UTF-8 header
    std::string text;
};

// For each word: the value Python writes and what its decoder reads back.
std::vector<std::pair<std::string, std::string>> PythonWords(const std::vector<Word>& words) {
    std::string in;
    // One line per word with charset, mode and hex. Hex holds neither blank nor line end, so the
    // script's split(' ') yields three fields even for a text with spaces.
    for (const Word& w : words)
        in += std::string(w.charset) + " " + w.mode + " " +
              ztest::ToHex(reinterpret_cast<const uint8_t*>(w.text.data()), w.text.size()) + "\n";
    int code = -1;
    // Each output line is the written value and Python's reading of it, in hex because a folded
    // header holds line ends of its own. The input ends in a newline, so the script drops the
    // empty last piece of its split.
    std::string out = ztest::RunPython(
        "import sys, base64\n"
        "from email.header import Header, decode_header, make_header\n"
        "from email import quoprimime\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    cs, mode, hx = line.split(' ')\n"
        "    t = bytes.fromhex(hx).decode('utf-8')\n"
        "    if mode == 'B':\n"
        "        v = '=?%s?B?%s?=' % (cs, base64.b64encode(t.encode(cs)).decode())\n"
        "    elif mode == 'Q':\n"
        "        v = quoprimime.header_encode(t.encode(cs), cs)\n"
        "    else:\n"
        "        v = Header(t, 'utf-8').encode(maxlinelen=40)\n"
        "    d = str(make_header(decode_header(v)))\n"
        "    print(v.encode().hex(), d.encode().hex())\n",
        in, &code);
    // EXPECT, since a gtest ASSERT cannot stand in a function that returns a value; when lines are
    // missing, the caller's size check stops the test.
    EXPECT_EQ(code, 0);
    std::vector<std::pair<std::string, std::string>> result;
    size_t start = 0;
    // Takes whole lines only: text after the last newline is ignored, and empty output gives an
    // empty result.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = out.substr(start, end - start);
        auto v = ztest::FromHex(line.substr(0, line.find(' ')));
        auto d = ztest::FromHex(line.substr(line.find(' ') + 1));
        result.emplace_back(std::string(v.begin(), v.end()), std::string(d.begin(), d.end()));
    }
    return result;
}

TEST(EMMimeRfc2047, DecodesWhatPythonWrites) {
    const std::string chinese = "\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c";
    const std::string japanese = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf";
    const std::string traditional = "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87";
    // The final "e" is a literal of its own because a hex escape takes every hex digit that
    // follows: "\xa9e" would be one escape.
    const std::string latin = "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                              "e";
    std::vector<Word> words = {
        {"utf-8", 'B', chinese},
        {"utf-8", 'Q', chinese + " and ASCII?_="},
        {"gb2312", 'B', chinese},
        {"gbk", 'Q', chinese},
        {"gb18030", 'B', chinese + "\xf0\x9f\x98\x80"},
        {"big5", 'B', traditional},
        {"shift_jis", 'B', japanese},
        {"iso-8859-1", 'Q', latin},
        {"utf-16", 'B', chinese},
        {"utf-8", 'F', "Meeting notes: " + chinese + chinese + " " + japanese + " end"},
        {"utf-8", 'F', latin + " " + latin + " " + latin},
    };
    auto python = PythonWords(words);
    // ASSERT, because the loop below indexes both vectors with one counter.
    ASSERT_EQ(python.size(), words.size());
    for (size_t i = 0; i < words.size(); i++) {
        SCOPED_TRACE(python[i].first);
        // Checks Python against the source text first, so a failure here points at the fixture or
        // the script and not at our decoder.
        EXPECT_EQ(python[i].second, words[i].text);
        EXPECT_EQ(Decode(python[i].first), words[i].text);
    }
}

TEST(EMMimeRfc2047, EncodedValuesReadBackInPython) {
    std::vector<std::string> texts = {
        "Plain subject",
        "Say \"hi\" to C:\\temp",
        "Looks like =?utf-8?q?x?= but is not",
        "\xe5\xad\xa3\xe5\xba\xa6\xe6\x8a\xa5\xe5\x91\x8a Q3 \xf0\x9f\x93\x88",
        "a b?_=+-*/!",
        std::string(200, 'x') + "\xc3\xa9",
    };
    std::string in;
    // Holds each text twice, for B and for Q, in the order of the input lines; the loop over
    // Python's output relies on that order.
    std::vector<std::string> expected;
    for (const auto& t : texts)
        for (bool q : {false, true}) {
            ZString v = EMMime::EncodeRfc2047(t.c_str(), q);
            in +=
                ztest::ToHex(reinterpret_cast<const uint8_t*>(v.CStr()), size_t(v.Length())) + "\n";
            expected.push_back(t);
            EXPECT_EQ(Decode(v.CStr()), t);
        }
    int code = -1;
    std::string out =
        ztest::RunPython("import sys\n"
                         "from email.header import decode_header, make_header\n"
                         "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                         "    v = bytes.fromhex(line).decode()\n"
                         "    print(str(make_header(decode_header(v))).encode().hex())\n",
                         in, &code);
    ASSERT_EQ(code, 0);
    size_t start = 0;
    for (const auto& t : expected) {
        size_t end = out.find('\n', start);
        // Too few output lines end the test here, before npos can be used as a length.
        ASSERT_NE(end, std::string::npos);
        auto d = ztest::FromHex(out.substr(start, end - start));
        EXPECT_EQ(std::string(d.begin(), d.end()), t);
        start = end + 1;
    }
}

// Quotes, backslashes and a "=?" force encoding even in pure ASCII. In Q a blank becomes "_" and
// "?" becomes "=3F", so "a b?" plus e-acute gives "a_b=3F=C3=A9". CR, LF and DEL are dropped and a
// tab turns into a blank, before an empty result is left as it is.
TEST(EMMimeRfc2047, EncodeCases) {
    struct Case {
        const char* text;
        bool q;
        const char* out;
    } cases[] = {
        {"Hello world", false, "Hello world"},
        {"a b?", true, "a b?"}, // plain ASCII stays plain, even when Q is asked
        {"a b?\xc3\xa9", true, "=?UTF-8?Q?a_b=3F=C3=A9?="},
        {"say \"x\"", false, "=?UTF-8?B?c2F5ICJ4Ig==?="},
        {"back\\slash", true, "=?UTF-8?Q?back=5Cslash?="},
        {"=?x", true, "=?UTF-8?Q?=3D=3Fx?="},
        {"line\r\nbreak\tand\x7f", false, "linebreak and"},
        {"\r\n", false, ""},
        {"", false, ""},
        {"\xc3\xa9", true, "=?UTF-8?Q?=C3=A9?="},
        {"\xc3\xa9", false, "=?UTF-8?B?w6k=?="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(EMMime::EncodeRfc2047(c.text, c.q).CStr(), c.out);
    }
    EXPECT_TRUE(EMMime::EncodeRfc2047(nullptr, false).IsEmpty());
    // Never split, however long.
    std::string longText(500, '\xe4');
    std::string v = EMMime::EncodeRfc2047(longText.c_str(), false).CStr();
    // The first "?=" must be the one at the very end; a split value would show an earlier one.
    EXPECT_EQ(v.find("?="), v.size() - 2);
}

// White space between two encoded words disappears, but stays between a word and plain text. An
// unknown mode letter yields nothing, whereas an empty charset or a two-letter mode leaves the
// input as it stands. The four koi8-r bytes come out as four U+FFFD, and a language suffix such as
// "*en" is ignored.
TEST(EMMimeRfc2047, DecodeCases) {
    struct Case {
        const char* value;
        const char* out;
    } cases[] = {
        {"=?UTF-8?B?YWJj?= =?UTF-8?B?ZGVm?=", "abcdef"},
        {"=?utf-8?q?a_b?= c", "a b c"},
        {"x =?utf-8?q?a?=\r\n\t=?utf-8?b?Yg==?= y", "x ab y"},
        {"=?UTF-8?X?YWJj?=", ""},
        {"=?UTF-8?B?"
         "?=",
         ""},
        {"cost =? 5 and =?utf-8?", "cost =? 5 and =?utf-8?"},
        {"=??B?YWJj?=", "=??B?YWJj?="},
        {"=?utf-8?BB?YWJj?=", "=?utf-8?BB?YWJj?="},
        {"=?utf-8?q?what?now?=", "what?now"},
        {"=?utf-8?b?YWJj?= trailing  ", "abc trailing  "},
        {"=?utf-8?b?YWJj?=  ", "abc  "},
        {"=?koi8-r?b?w8HG1Q==?=", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"=?UTF-8*en?Q?=C3=A9?=", "\xc3\xa9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Decode(c.value), c.out);
    }
    EXPECT_TRUE(EMMime::DecodeRfc2047(nullptr).IsEmpty());
}

TEST(EMMimeHeader, SanitizersDropControlCharacters) {
    // Twelve bytes, then a NUL and "E": 14 in all. The explicit lengths are needed to get the NUL
    // into the string.
    std::string raw = std::string("A\tB\r\nC\x01\x7f\xc3\xa9 D", 12) + std::string(1, '\0') + "E";
    ZString value = ZString::FromData(raw.data(), int32_t(raw.size()));
    EXPECT_STREQ(EMMime::SanitizeHeaderValue(value).CStr(), "A BC\xc3\xa9 DE");
    // The C string form ends at the NUL, so the "E" that the ZString form keeps is not seen here.
    EXPECT_STREQ(EMMime::SanitizeHeaderCString(raw.c_str()).CStr(), "A BC\xc3\xa9 D");
    EXPECT_TRUE(EMMime::SanitizeHeaderCString(nullptr).IsEmpty());
    EXPECT_TRUE(EMMime::SanitizeHeaderValue(ZString()).IsEmpty());
    // Without its line ends the text can no longer start a header line of its own; it stays part
    // of the one value.
    EXPECT_STREQ(EMMime::SanitizeHeaderCString("\r\nBcc: x@y\r\n").CStr(), "Bcc: x@y");
}

} // namespace
