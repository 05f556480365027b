// Base64 and quoted-printable against Python's base64 and quopri, plus the
// tolerant decoding that mail needs and the reference modules refuse.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EMMimeTransfer.h"
#include "ZTestSupport.h"
#include "ZTestText.h"

namespace {

using ztest::Str;

ZString B64(const std::string& s, bool wrap) {
    return EMMime::EncodeBase64(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()),
                                wrap);
}

ZString Qp(const std::string& s) {
    return EMMime::EncodeQuotedPrintable(reinterpret_cast<const uint8_t*>(s.data()),
                                         int32_t(s.size()));
}

std::vector<std::string> RandomInputs(unsigned seed, const std::vector<size_t>& sizes,
                                      const std::string& alphabet) {
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (size_t n : sizes) {
        std::string s(n, '\0');
        for (char& c : s)
            c = alphabet.empty() ? char(rng()) : alphabet[rng() % alphabet.size()];
        out.push_back(s);
    }
    return out;
}

// One line of output per input line (hex), from a Python snippet that
// reads `d` (the bytes) and prints one result.
std::vector<std::string> PythonPerLine(const std::string& body,
                                       const std::vector<std::string>& inputs) {
    std::string in;
    for (const auto& s : inputs)
        in += ztest::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size()) + "\n";
    int code = -1;
    std::string out = ztest::RunPython("import sys, base64, quopri\n"
                                       "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                       "    d = bytes.fromhex(line)\n" +
                                           body,
                                       in, &code);
    EXPECT_EQ(code, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

TEST(EMMimeBase64, EncodesLikePython) {
    std::vector<size_t> sizes = {1, 2, 3, 4, 5, 56, 57, 58, 113, 114, 115, 171, 500, 4096};
    auto inputs = RandomInputs(1, sizes, "");
    auto plain = PythonPerLine("    print(base64.b64encode(d).decode())\n", inputs);
    // encodebytes wraps at 76 with "\n" and ends with one: ours uses CR LF
    // between lines and nothing after the last.
    auto wrapped = PythonPerLine(
        "    print(base64.encodebytes(d).decode().rstrip('\\n').replace('\\n', '|'))\n", inputs);
    ASSERT_EQ(plain.size(), inputs.size());
    ASSERT_EQ(wrapped.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        SCOPED_TRACE(inputs[i].size());
        EXPECT_EQ(B64(inputs[i], false).CStr(), plain[i]);
        std::string expected = wrapped[i];
        for (size_t p; (p = expected.find('|')) != std::string::npos;)
            expected.replace(p, 1, "\r\n");
        EXPECT_EQ(B64(inputs[i], true).CStr(), expected);
        ZString text = B64(inputs[i], true);
        EXPECT_EQ(Str(EMMime::DecodeBase64(text.CStr(), text.Length())), inputs[i]);
    }
    EXPECT_TRUE(EMMime::EncodeBase64(nullptr, 5, true).IsEmpty());
    EXPECT_TRUE(B64("", false).IsEmpty());
}

TEST(EMMimeBase64, DecodesTolerantly) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YQ==", "a"},
        {"QUJD\r\nREVG", "ABCDEF"},
        {"YW Jj", "abc"},
        {"YWJjZA", "abcd"}, // an unpadded tail keeps its bytes
        {"JVBERg", "%PDF"},
        {"JVBERi0", "%PDF-"},
        {"YWJjZ", "abc"},         // a lone final character holds no byte
        {"YW=", "a"},             // short tail less one per padding
        {"YQ==YWI=", "aab"},      // concatenated padded parts
        {"-_-_", "\xfb\xff\xbf"}, // URL-safe alphabet
        {"+/+/", "\xfb\xff\xbf"}, // standard alphabet
        {"!!Y*W#J$j", "abc"},     // stray bytes skipped
        {"====", std::string(1, '\0')},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Str(EMMime::DecodeBase64(c.text, 0)), c.bytes);
    }
    EXPECT_TRUE(EMMime::DecodeBase64(nullptr, 4).IsNull());
    // An explicit length reads past a NUL.
    EXPECT_EQ(Str(EMMime::DecodeBase64("YW\0Jj", 5)), "abc");
}

TEST(EMMimeQuotedPrintable, EncodesTheLineRules) {
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"a \r\nb", "a=20\r\nb"},
        {"a\t", "a=09"},
        {"=", "=3D"},
        {"\r", "=0D"},
        {"a\nb", "a\r\nb"},
        {"a \tb", "a \tb"},
        {"caf\xc3\xa9", "caf=C3=A9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Qp(c.in).CStr(), std::string(c.out));
    }
    EXPECT_EQ(Qp(std::string(100, 'x')).CStr(),
              std::string(75, 'x') + "=\r\n" + std::string(25, 'x'));
    // "=XX" may start up to column 72, so 25 of them fill a line of 75 and "=".
    std::string ff;
    for (int i = 0; i < 25; i++)
        ff += "=FF";
    EXPECT_EQ(Qp(std::string(30, '\xff')).CStr(), ff + "=\r\n=FF=FF=FF=FF=FF");
    EXPECT_TRUE(Qp("").IsEmpty());
}

TEST(EMMimeQuotedPrintable, RoundTripsThroughPython) {
    // Text-like input: letters, white space at line ends, "=", bytes above 0x7e.
    std::string alphabet = "abcXYZ019 \t=.\xc3\xa9\xe4\xb8\xad\r\n";
    std::vector<size_t> sizes = {1, 10, 75, 76, 77, 200, 1000, 3000};
    auto inputs = RandomInputs(7, sizes, alphabet);
    inputs.push_back("trailing space \r\nand tab\t\r\nend ");
    inputs.push_back(std::string(300, 'q') + "\r\n" + std::string(80, '='));

    std::vector<std::string> encoded, lfOnly;
    for (const auto& s : inputs) {
        encoded.push_back(Qp(s).CStr());
        std::string t;
        for (char c : s)
            if (c != '\r') t += c;
        lfOnly.push_back(t);
    }
    // Python decodes what we wrote back to the input with CR LF line ends.
    auto decoded = PythonPerLine("    print(quopri.decodestring(d).hex())\n", encoded);
    // And we decode what Python writes (soft breaks "=\n", its own choices;
    // it has no notion of CR, so those inputs keep bare LF line ends).
    auto theirs = PythonPerLine("    print(quopri.encodestring(d).hex())\n", lfOnly);
    ASSERT_EQ(decoded.size(), inputs.size());
    ASSERT_EQ(theirs.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        SCOPED_TRACE(i);
        std::string normal;
        for (size_t k = 0; k < inputs[i].size(); k++) {
            char c = inputs[i][k];
            if (c == '\n' && (k == 0 || inputs[i][k - 1] != '\r'))
                normal += "\r\n";
            else
                normal += c;
        }
        auto want = ztest::FromHex(decoded[i]);
        EXPECT_EQ(std::string(want.begin(), want.end()), normal);
        for (size_t start = 0, end; start < encoded[i].size(); start = end + 2) {
            end = encoded[i].find("\r\n", start);
            if (end == std::string::npos) end = encoded[i].size();
            EXPECT_LE(end - start, 76u);
        }
        auto py = ztest::FromHex(theirs[i]);
        std::string pyText(py.begin(), py.end());
        EXPECT_EQ(Str(EMMime::DecodeQuotedPrintable(pyText.c_str(), int32_t(pyText.size()))),
                  lfOnly[i]);
    }
}

TEST(EMMimeQuotedPrintable, DecodesStrayEquals) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"=41=4a=zz", "AJ=zz"},  {"abc=\r\ndef", "abcdef"}, {"abc=\ndef", "abcdef"},
        {"abc=\rdef", "abcdef"}, {"abc=", "abc="},          {"=4", "=4"},
        {"a  \r\n", "a  \r\n"},  {"=3d=3D", "=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Str(EMMime::DecodeQuotedPrintable(c.in.c_str(), int32_t(c.in.size()))), c.out);
    }
    EXPECT_TRUE(EMMime::DecodeQuotedPrintable(nullptr, 0).IsNull());
}

} // namespace
