// ZWString: the wide twin's own rules, and the whole-string conversions
// checked against python3's codecs on valid and ill-formed text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "ZString.h"
#include "ZTestSupport.h"
#include "ZWString.h"

namespace {

// u"" literals are char16_t while ZWString takes uint16_t; the units are the same size, so only
// the pointer type changes.
const uint16_t* W(const char16_t* s) {
    return reinterpret_cast<const uint16_t*>(s);
}

// The copy goes by Length(), counted in 16-bit units, not by looking for a terminator.
std::u16string Units(const ZWString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.CStr()), size_t(s.Length()));
}

} // namespace

TEST(ZWString, BlocksAndEmpties) {
    ZWString null;
    EXPECT_TRUE(null.IsNull());
    ZWString empty = ZWString::FromWCString(W(u""));
    EXPECT_TRUE(!empty.IsNull() && empty.IsEmpty());
    EXPECT_TRUE(ZWString::FromWCString(nullptr).IsNull());
    ZWString assigned;
    assigned.AssignWCString(W(u""));
    EXPECT_FALSE(assigned.IsNull());

    ZWString a = ZWString::FromWCString(W(u"héllo"));
    EXPECT_EQ(a.Length(), 5);
    EXPECT_EQ(a.Header()->capacity, 5);
    ZWString b = a;
    b.AppendWCString(W(u" wörld"));
    EXPECT_EQ(Units(a), u"héllo");
    EXPECT_EQ(Units(b), u"héllo wörld");
    // The source is the string's own 11 units, which must stay readable while the text doubles to
    // 22.
    b.AppendRaw(b.Length(), b.CStr()); // from itself
    EXPECT_EQ(Units(b), u"héllo wörldhéllo wörld");
    ZWString right;
    a.Right(right, 3);
    EXPECT_EQ(Units(right), u"llo");
    // A count beyond the length gives the whole string, and a negative one the shared empty.
    a.Right(right, 99);
    EXPECT_EQ(Units(right), u"héllo");
    a.Right(right, -1);
    EXPECT_TRUE(right.IsNull());
    EXPECT_EQ(a.Compare(W(u"héllo")), 0);
    EXPECT_EQ(a.Compare(W(u"hz")), 1); // é (E9) sorts after z
    EXPECT_EQ(a.Compare(W(u"i")), -1);
    EXPECT_EQ(a.Compare(nullptr), 1);
    a.AssignWCString(a.CStr() + 2);
    EXPECT_EQ(Units(a), u"llo");
    // At two bytes a unit this is 0x7ffffffc bytes, 3 below the int32_t maximum, which cannot hold
    // both the terminator and the header.
    EXPECT_FALSE(a.Alloc(0x3ffffffe));
    uint16_t* p = a.ResizeBuffer(2);
    ASSERT_TRUE(p);
    // Shrinking keeps the leading units, so "llo" is cut to "ll".
    EXPECT_EQ(Units(a), u"ll");
    a.CommitLength(1);
    EXPECT_EQ(Units(a), u"l");
}

TEST(ZWString, ConversionsMatchPython) {
    // Valid text, a lone surrogate, overlong and truncated sequences.
    std::mt19937_64 rng(5);
    std::string inputs[] = {
        "plain ascii",       "grüße, 中文, 😀 emoji",
        "\xC0\xAF overlong", "\xED\xA0\x80 surrogate",
        "cut \xE4\xB8",      "\xF4\x90\x80\x80 too big",
        "\xFF\xFE",          "mixed \xE2\x82\xAC\x80 end",
    };
    // Each input line is one text in hex; the reply has its UTF-16LE and UTF-8 forms, separated by
    // a space. The slice drops only the piece after the final newline, so an empty text still gets
    // its row.
    std::string script = "import sys\n"
                         "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                         "    b = bytes.fromhex(line)\n"
                         "    t = b.decode('utf-8', 'replace')\n"
                         "    print(t.encode('utf-16-le').hex(), t.encode('utf-8').hex())\n";
    std::string input;
    std::vector<std::string> all(std::begin(inputs), std::end(inputs));
    for (int i = 0; i < 200; i++) {
        // Up to 23 bytes, about three in four from 0x80 to 0xF7 and the rest printable ASCII, so
        // broken sequences are common.
        std::string s(rng() % 24, '\0');
        for (char& c : s)
            c = char(rng() % 4 ? 0x80 + rng() % 0x78 : 0x20 + rng() % 0x5f);
        all.push_back(s);
    }
    for (const std::string& s : all)
        input += ztest::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size()) + "\n";
    int code = -1;
    std::string out = ztest::RunPython(script, input, &code);
    ASSERT_EQ(code, 0);
    size_t line = 0;
    for (const std::string& s : all) {
        size_t end = out.find('\n', line);
        std::string row = out.substr(line, end - line);
        line = end + 1;
        // For an empty text the row is a single space, and both halves come out empty.
        std::string wideHex = row.substr(0, row.find(' ')), utf8Hex = row.substr(row.find(' ') + 1);
        ZWString wide;
        ZString::FromData(s.data(), int32_t(s.size())).ToWide(wide);
        // Length() counts units, hence the doubling. The bytes are compared as they lie in memory,
        // which matches utf-16-le on a little-endian machine.
        EXPECT_EQ(
            ztest::ToHex(reinterpret_cast<const uint8_t*>(wide.CStr()), size_t(wide.Length()) * 2),
            wideHex);
        // The way back is compared with Python's re-encoding, not the input, because ill-formed
        // bytes have already become U+FFFD.
        ZString back;
        wide.ToUtf8(back);
        EXPECT_EQ(
            ztest::ToHex(reinterpret_cast<const uint8_t*>(back.CStr()), size_t(back.Length())),
            utf8Hex);
    }
    // Unpaired surrogates on the way back become U+FFFD.
    const char16_t lone[] = {u'a', 0xDC00, u'b', 0xD800, 0};
    ZString utf8;
    // DC00 has no high half before it, and D800 is followed only by the terminator, which must not
    // be taken as its low half.
    ZWString::FromWCString(W(lone)).ToUtf8(utf8);
    EXPECT_STREQ(utf8.CStr(), "a\xEF\xBF\xBD"
                              "b\xEF\xBF\xBD");
    ZWString none;
    // A null string converts to a null one, not to an allocated empty.
    ZString().ToWide(none);
    EXPECT_TRUE(none.IsNull());
}
