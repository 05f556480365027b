// Files from outside read as text: UTF-16 behind its byte-order mark as
// python's "utf-16" codec reads it with errors="replace", other files as
// they are, and files holding NUL (bytes, or characters behind a mark)
// refused as no text. A mark tells the readers the text holds characters:
// UTF-16's always, UTF-8's where python's "utf-8-sig" reads the file.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EMMimeCharset.h"
#include "ZTestSupport.h"

namespace {

// Reads hex lines; prints per line python's text as UTF-8 hex, or null
// where the file is no text: a NUL byte without a UTF-16 mark, or a NUL
// character behind one; and whether a mark that holds says it is Unicode.
const char kPythonFileText[] = R"PY(
import json, sys
out = []
for line in sys.stdin.read().split():
    data = bytes.fromhex(line)
    if data[:2] in (b'\xff\xfe', b'\xfe\xff'):
        text = data.decode('utf-16', 'replace')
        out.append([None if '\0' in text else text.encode('utf-8').hex(), True])
        continue
    characters = data[:3] == b'\xef\xbb\xbf'
    try:
        data.decode('utf-8-sig')
    except UnicodeDecodeError:
        characters = False
    out.append([None if b'\0' in data else data.hex(), characters])
print(json.dumps(out))
)PY";

TEST(EMMimeTextFile, AgreesWithPython) {
    const std::vector<std::string> files = {
        "fffe410042000a00",             // LE: "AB\n"
        "feff004100420a",               // BE, a last odd byte
        "fffe3dd800de2d4e",             // LE: a surrogate pair, then 中
        "feffd83dde004e2d",             // the same in BE
        "fffe00d84100",                 // a high surrogate alone
        "fffe00dc4100",                 // a low surrogate alone
        "fffe00dc00d8",                 // the pair the wrong way round
        "fffe00d800d800dc",             // a high one alone, then a pair
        "fffe3dd8",                     // a high one at the end
        "fffe3dd842",                   // ... and a last odd byte: one U+FFFD
        "fffe410042",                   // a last odd byte
        "fffe4100",                     // one unit
        "fffe",                         // the mark alone
        "fffe00",                       // the mark and one byte
        "fffeff00fe00",                 // ÿþ read as text
        "fffe410000004200",             // a NUL character
        "fffe000041000000",             // UTF-32LE with its mark
        "feff00410000",                 // BE with a NUL character
        "41004200",                     // UTF-16LE without its mark
        "00410042",                     // UTF-16BE without its mark
        "0000feff00000041",             // UTF-32BE with its mark
        "89504e470d0a1a0a0000000d",     // a picture
        "efbbbf424547494e3a5643415244", // UTF-8 with its mark: as it is
        "efbbbf",                       // the mark alone
        "efbbbfefbbbf41",               // the mark twice
        "efbbbfe78e8be88ab3",           // UTF-8 behind it: 王芳
        "efbbbfcdf5b7bc",               // GB2312 behind it: 王芳
        "efbbbf436166e9",               // Windows-1252 behind it: Café
        "efbbbfe78e8bcdf5",             // UTF-8, then GB2312 (files joined)
        "efbbbfeda080",                 // a surrogate written as UTF-8
        "efbbbfc0af",                   // an overlong form
        "efbbbff4908080",               // past U+10FFFF
        "efbbbfe78e",                   // a character cut short at the end
        "efbbbffffe4100",               // UTF-16's mark behind it
        "41efbbbfcdf5",                 // a mark only later on
        "e4b8ad41ff",                   // not UTF-8 throughout: as it is, for the readers
        "fe",                           // one byte
        "ff41fe42",                     // no mark
    };
    std::string input;
    for (const std::string& f : files)
        input += f + "\n";
    int code = -1;
    std::string out = ztest::RunPython(kPythonFileText, input, &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json expected = nlohmann::json::parse(out);
    ASSERT_EQ(expected.size(), files.size());
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(files[i]);
        std::vector<uint8_t> bytes = ztest::FromHex(files[i]);
        bool characters = expected[i][1];
        ZString text = ZString::FromCString("left from before");
        bool unicodeMarked = !characters;
        EMMime::FileText verdict =
            EMMime::DecodeTextFile(bytes.data(), int32_t(bytes.size()), text, &unicodeMarked);
        // The readers are told that a mark said the text holds characters,
        // never when 8-bit bytes behind UTF-8's mark belie it.
        EXPECT_EQ(unicodeMarked, characters);
        if (expected[i][0].is_null()) {
            EXPECT_EQ(verdict, EMMime::FileText::kNotText);
            EXPECT_TRUE(text.IsEmpty());
            continue;
        }
        EXPECT_EQ(verdict, EMMime::FileText::kText);
        std::vector<uint8_t> want = ztest::FromHex(expected[i][0].get<std::string>());
        EXPECT_EQ(std::string(text.CStr(), size_t(text.Length())),
                  std::string(want.begin(), want.end()));
    }
    ZString text;
    EXPECT_EQ(EMMime::DecodeTextFile(nullptr, 0, text), EMMime::FileText::kText);
    EXPECT_TRUE(text.IsEmpty());
}

} // namespace
