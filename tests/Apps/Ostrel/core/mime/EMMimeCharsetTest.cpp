// Charset conversion against iconv for every family of the label table,
// plus the label normalisation, byte-order marks and repair rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EMMimeCharset.h"
#include "ZTestSupport.h"

namespace {

// The result passes through CStr(), so a NUL in the decoded text would end the returned string
// there. Tests with a zero byte in the input rely on the decoder turning it into a space.
std::string Decode(const std::string& bytes, const char* label) {
    return EMMime::DecodeCharset(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 uint32_t(bytes.size()), label)
        .CStr();
}

std::string Iconv(const std::string& from, const std::string& to, const std::string& input) {
    int code = -1;
    std::string out = ztest::RunCommand("iconv -f " + from + " -t " + to, input, &code);
    // A nonfatal check, since gtest's ASSERT macros need a function returning void. After a
    // failure the test goes on with whatever iconv wrote, so the comparison that follows may fail
    // as well.
    EXPECT_EQ(code, 0) << from << " -> " << to;
    return out;
}

const std::string kChinese = "\xe4\xb8\xad\xe6\x96\x87\xe9\x82\xae\xe4\xbb\xb6 mail, "
                             "\xe6\x8a\xa5\xe5\x91\x8a\xe3\x80\x82";
const std::string kGbkOnly = "\xe5\x96\x86\xe9\x95\x95"; // outside GB2312
const std::string kTraditional = "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87 Big5";
const std::string kJapanese = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf"
                              "\xe3\x80\x81\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86"
                              "\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88 ABC";
const std::string kCircledOne = "\xe2\x91\xa0"; // a Windows-31J extension
const std::string kEmoji = "\xf0\x9f\x98\x80";

TEST(EMMimeCharset, AgreesWithIconv) {
    // Each text must fit the charset iconv writes, or iconv itself fails. The GBK row has
    // characters outside GB2312, so the label "GB2312" has to be read as the larger set. In the
    // UTF-16 row iconv picks the byte order and marks it; the mark must win over the label
    // "utf-16be" and must not show up in the decoded text. The last row proves that "us-ascii", an
    // empty label and an unknown one all take UTF-8 bytes.
    struct Case {
        const char* iconvName;
        std::vector<const char*> labels;
        std::string text;
    } cases[] = {
        {"GB18030", {"gb18030", "GB18030"}, kChinese + kGbkOnly + kEmoji},
        {"GBK",
         {"GB2312", "gbk", "x-gbk", "cp936", "ms936", "gb_2312-80", "chinese"},
         kChinese + kGbkOnly},
        {"BIG5", {"big5", "Big-5", "cp950", "big5-hkscs"}, kTraditional},
        {"SHIFT_JIS", {"shift_jis", "Shift-JIS", "sjis", "x-sjis", "ms_kanji"}, kJapanese},
        {"CP932", {"windows-31j", "cp932"}, kJapanese + kCircledOne},
        {"UTF-16LE",
         {"utf-16le", "utf16le", "utf-16", "utf16", "ucs-2", "ucs-2le"},
         kChinese + kEmoji},
        {"UTF-16BE", {"utf-16be", "UTF16BE", "ucs-2be"}, kJapanese + kEmoji},
        {"UTF-16", {"utf-16", "utf-16be"}, kChinese}, // iconv writes a byte-order mark
        {"UTF-8", {"utf-8", "UTF8", "us-ascii", "ascii", "", "x-unknown"}, kChinese},
    };
    for (const Case& c : cases) {
        std::string bytes = Iconv("UTF-8", c.iconvName, c.text);
        for (const char* label : c.labels) {
            SCOPED_TRACE(std::string(c.iconvName) + " as " + label);
            EXPECT_EQ(Decode(bytes, label), c.text);
        }
    }
}

TEST(EMMimeCharset, SingleByteTablesAgreeWithIconv) {
    std::string all;
    // Starts at 1 because zero is where the two differ by design: our decoder makes it a space,
    // which is checked at the end of this test.
    for (int b = 1; b < 256; b++)
        all += char(b);
    std::string latin1 = Iconv("ISO-8859-1", "UTF-8", all);
    for (const char* label : {"iso-8859-1", "ISO8859-1", "latin1", "latin-1"})
        EXPECT_EQ(Decode(all, label), latin1) << label;

    std::string defined; // iconv refuses the five unassigned positions
    for (int b = 1; b < 256; b++)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) defined += char(b);
    std::string cp1252 = Iconv("CP1252", "UTF-8", defined);
    for (const char* label : {"windows-1252", "CP1252"})
        EXPECT_EQ(Decode(defined, label), cp1252) << label;
    // Bytes without a character in windows-1252 become the control of the same number: 0x81 gives
    // U+0081, which is c2 81 in UTF-8.
    EXPECT_EQ(Decode("\x81\x8d\x8f\x90\x9d", "windows-1252"),
              "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d");
    // The two labels must keep separate tables: 0x80 is the euro sign U+20AC here and the control
    // U+0080 in the next check.
    EXPECT_EQ(Decode("\x80", "windows-1252"), "\xe2\x82\xac");
    EXPECT_EQ(Decode("\x80", "iso-8859-1"), "\xc2\x80");
    // The explicit length 3 keeps the bytes after the NUL; built from the literal alone, the
    // string would be just "a".
    EXPECT_EQ(Decode(std::string("a\0b", 3), "latin1"), "a b");
}

TEST(EMMimeCharset, LabelsAreNormalised) {
    const std::string gbk = Iconv("UTF-8", "GBK", kChinese);
    const char* labels[] = {"\"UTF-8*EN\"", "  'gbk'  ", "\" GB2312 \"", "GBK*zh-cn", "gb18030\t"};
    EXPECT_EQ(Decode(kChinese, labels[0]), kChinese);
    // Starts at 1 because the first label names UTF-8 and was checked with the unconverted text.
    // The others name GB2312, GBK or GB18030, and the GBK bytes read the same under all three.
    for (size_t i = 1; i < std::size(labels); i++)
        EXPECT_EQ(Decode(gbk, labels[i]), kChinese) << labels[i];
    // A "*" in front is part of the name, which then is unknown: UTF-8.
    EXPECT_EQ(Decode(gbk, "*gbk"), Decode(gbk, "utf-8"));
    EXPECT_EQ(Decode(kChinese, nullptr), kChinese);
    // Unknown labels are read as UTF-8: Cyrillic KOI8-R bytes are not UTF-8.
    EXPECT_EQ(Decode("\xf0\xd2\xc9", "koi8-r"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    // Each empty input is tried with the other argument valid: a null pointer with length 4, then
    // a real pointer with length 0.
    EXPECT_TRUE(EMMime::DecodeCharset(nullptr, 4, "utf-8").IsEmpty());
    EXPECT_TRUE(EMMime::DecodeCharset(reinterpret_cast<const uint8_t*>("x"), 0, "").IsEmpty());
}

TEST(EMMimeCharset, Utf16ByteOrderAndOddLengths) {
    // Without a mark "utf-16" is little-endian, and a mark overrides even an explicit label. An
    // odd last byte is dropped, so five bytes give "AB" and one byte gives nothing. A surrogate
    // without its partner becomes one U+FFFD and the unit after it is still read: D83D followed by
    // 0041 gives U+FFFD and "A". The lengths are spelled out because the literals contain zero
    // bytes.
    struct Case {
        std::string bytes;
        const char* label;
        std::string text;
    } cases[] = {
        {std::string("\xfe\xff\x00\x41\x00\x42", 6), "utf-16", "AB"},
        {std::string("\xff\xfe\x41\x00\x42\x00", 6), "utf-16be", "AB"},
        {std::string("\x41\x00\x42\x00\x43", 5), "utf-16", "AB"},
        {std::string("\x41", 1), "utf-16", ""},
        {std::string("\xff\xfe", 2), "utf-16", ""},
        {std::string("\x00\x00\x41\x00", 4), "utf-16le", " A"},
        {std::string("\x3d\xd8\x41\x00", 4), "utf-16le",
         "\xef\xbf\xbd"
         "A"},
        {std::string("\x00\xdc\x3d\xd8", 4), "utf-16le", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Decode(c.bytes, c.label), c.text);
    }
    // D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8; 4E2D
    // adds three more.
    const uint16_t pair[] = {0xD83D, 0xDE00, 0x4E2D};
    EXPECT_STREQ(EMMime::Utf16ToUtf8(pair, 3).CStr(), "\xf0\x9f\x98\x80\xe4\xb8\xad");
    EXPECT_TRUE(EMMime::Utf16ToUtf8(pair, 0).IsEmpty());
    EXPECT_TRUE(EMMime::Utf16ToUtf8(nullptr, 3).IsEmpty());
}

TEST(EMMimeCharset, Utf8Repair) {
    // Bad input costs one U+FFFD per byte, not one per broken sequence: the two bytes left of a
    // cut character give two marks, and F4 90 80 80, which would be U+110000, gives four. Reading
    // resumes at the very next byte, so the emoji after FF survives.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {kChinese, kChinese},
        {std::string("a\0b", 3), "a b"},
        {"\xc0\x80", "\xef\xbf\xbd\xef\xbf\xbd"},                 // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"ok\xe4\xb8", "ok\xef\xbf\xbd\xef\xbf\xbd"}, // cut short
        {"\xff" + kEmoji, "\xef\xbf\xbd" + kEmoji},
    };
    for (const Case& c : cases) {
        ZString out =
            EMMime::RepairUtf8(reinterpret_cast<const uint8_t*>(c.in.data()), int32_t(c.in.size()));
        // Compared over the full Length(), so a NUL left in the output would fail the test instead
        // of quietly ending the string.
        EXPECT_EQ(std::string(out.CStr(), size_t(out.Length())), c.out);
    }
}

} // namespace
