// ZI18n lookups, the index limits and JSON escaping (checked by python3's
// json parser). Locale-dependent behaviour is tested with the program's
// table in tests/Apps/Ostrel/core.
#include "ZI18n.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

namespace {

// AppendEscaped adds to an existing string, so it starts from an empty one and the result is the
// escaped text alone, without surrounding quotes.
std::string Escaped(const char* text) {
    ZString out = ZString::FromCString("");
    ZI18n::AppendEscaped(out, text);
    return std::string(out.CStr(), size_t(out.Length()));
}

} // namespace

// Only the exact lower-case codes match; region suffixes, other case, trailing spaces, empty text
// and null all give 0.
TEST(ZI18n, ParseLang) {
    struct Case {
        const char* text;
        int32_t mode;
    } cases[] = {{"zh", 1},      {"en", 2}, {"zh-CN", 0}, {"ZH", 0},
                 {"english", 0}, {"", 0},   {nullptr, 0}, {"en ", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZI18n::ParseLang(c.text), c.mode) << (c.text ? c.text : "null");
}

TEST(ZI18n, TranslateByExactText) {
    static const ZI18nEntry kTable[] = {
        {"写邮件", "Compose"}, {"空", ""}, {nullptr, "none"}, {"无译", nullptr}, {"关闭", "Close"}};
    // Two of the five entries are usable. Those with an empty or null translation or a null key
    // are passed over in lookups and, as the bundle below shows, in the JSON.
    ZI18n::SetDictionary(kTable, 5);
    ZI18n::SetLang(ZI18n::kEnglish);
    EXPECT_STREQ(ZI18n::Translate("写邮件"), "Compose");
    EXPECT_STREQ(ZI18n::Translate("关闭"), "Close");
    const char* miss[] = {"写邮件 ", "Compose", "空", "无译", "写"};
    // Compares addresses, not text: a miss must hand back the caller's own pointer.
    for (const char* m : miss)
        EXPECT_EQ(ZI18n::Translate(m), m);
    EXPECT_EQ(ZI18n::Translate(nullptr), nullptr);
    ZI18n::SetLang(ZI18n::kChinese);
    const char* text = "写邮件";
    EXPECT_EQ(ZI18n::Translate(text), text);
    EXPECT_EQ(std::string(ZI18n::BundleJson().CStr()),
              "{\"lang\":\"zh\",\"eff\":\"zh\",\"dict\":{}}");
    ZI18n::SetLang(ZI18n::kEnglish);
    EXPECT_EQ(
        std::string(ZI18n::BundleJson().CStr()),
        "{\"lang\":\"en\",\"eff\":\"en\",\"dict\":{\"写邮件\":\"Compose\",\"关闭\":\"Close\"}}");
}

// 3000 entries all fit the 4096-slot index; beyond 4096 the rest are not
// indexed and come back untranslated.
TEST(ZI18n, IndexCapacity) {
    static std::vector<std::string> keys, values;
    static std::vector<ZI18nEntry> table;
    for (int i = 0; i < 5000; i++) {
        keys.push_back("键" + std::to_string(i));
        values.push_back("key " + std::to_string(i));
    }
    // Pointers are taken only after both vectors are full, because growing them moves the strings
    // and could leave earlier c_str() results dangling.
    for (int i = 0; i < 5000; i++)
        table.push_back({keys[i].c_str(), values[i].c_str()});
    ZI18n::SetLang(ZI18n::kEnglish);
    ZI18n::SetDictionary(table.data(), 3000);
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(values[i], ZI18n::Translate(keys[i].c_str()));
    EXPECT_STREQ(ZI18n::Translate(keys[3000].c_str()), keys[3000].c_str());
    ZI18n::SetDictionary(table.data(), 5000);
    int translated = 0;
    // Compares contents: an entry that was not indexed returns its key, "键4999", which never
    // equals "key 4999".
    for (int i = 0; i < 5000; i++)
        translated += ZI18n::Translate(keys[i].c_str()) == values[i];
    EXPECT_EQ(translated, 4096);
    ZI18n::SetDictionary(nullptr, 3); // installs nothing: the table stays
    EXPECT_EQ(values[0], ZI18n::Translate(keys[0].c_str()));
}

TEST(ZI18n, EscapingReadsBackWithPythonJson) {
    EXPECT_EQ(Escaped("a\"b\\c\n\r\t\x01\x1f\x7f中"), "a\\\"b\\\\c\\n\\r\\t\\u0001\\u001f\x7f中");
    EXPECT_EQ(Escaped(""), "");
    EXPECT_EQ(Escaped(nullptr), "");
    std::string all;
    // Starts at 1 because the text is passed as a C string, which a NUL would end.
    for (int c = 1; c < 128; c++)
        all += char(c);
    all += "写邮件 \xF0\x9F\x98\x80";
    std::string script = "import sys, json\n"
                         "data = sys.stdin.buffer.read().split(b'\\n--\\n')\n"
                         "ok = json.loads(b'\"' + data[1] + b'\"') == data[0].decode('utf-8')\n"
                         "print('ok' if ok else 'bad')\n";
    int rc;
    // Sends the raw and the escaped text in one input, split at a line holding only "--". The raw
    // text contains a newline, but not that sequence. The script adds the quotes before parsing.
    std::string out = ztest::RunPython(script, all + "\n--\n" + Escaped(all.c_str()), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "ok\n");
}
