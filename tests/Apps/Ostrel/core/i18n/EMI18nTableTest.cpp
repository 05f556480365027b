// The program's dictionary under the user's locale. Each case runs this
// test binary again with LC_ALL set, since the system language is detected
// once per process.
#include "EMI18nTable.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

namespace {

// Checks the program's dictionary directly and under different system locales. The dictionary and
// the chosen language are state of the whole process, so a test installs the table and sets the
// language before it translates. The locale tests start this binary again through RunChild, which
// runs only the Child test; ZI18N_CHILD tells that test which set of expectations to use. The
// parent then searches the child's output for a passed test.
void Install() {
    int32_t count;
    const ZI18nEntry* table = EMI18nTable(&count);
    ZI18n::SetDictionary(table, count);
}

std::string RunChild(const char* locale, const char* which) {
    // The parent's process id is written out because /proc/self would mean whichever process opens
    // the path, not this test binary.
    std::string cmd = std::string("LC_ALL=") + locale + " ZI18N_CHILD=" + which + " /proc/" +
                      std::to_string(getpid()) + "/exe --gtest_filter=EMI18nLocale.Child 2>&1";
    int rc;
    std::string out = ztest::RunCommand(cmd, "", &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

} // namespace

TEST(EMI18nTable, AllEntriesTranslate) {
    int32_t count;
    const ZI18nEntry* table = EMI18nTable(&count);
    // The number of entries is fixed here and again in the Python output expected by the Child
    // test, so a new entry means changing both.
    ASSERT_EQ(count, 44);
    Install();
    ZI18n::SetLang(ZI18n::kEnglish);
    for (int32_t i = 0; i < count; i++)
        EXPECT_STREQ(ZI18n::Translate(table[i].key), table[i].translation);
    EXPECT_STREQ(ZI18n::Translate("霁屿邮件"), "Brenlow Mail");
    EXPECT_STREQ(ZI18n::Translate("签名与模板"), "Signatures & Templates");
}

// Runs in the child process only.
TEST(EMI18nLocale, Child) {
    const char* which = std::getenv("ZI18N_CHILD");
    if (!which) GTEST_SKIP() << "runs as a child of the locale tests";
    std::string mode = which;
    if (mode == "empty") {
        int32_t count;
        // A count of 0 makes the dictionary empty although the table pointer is real, and a
        // missing key comes back as its own text.
        ZI18n::SetDictionary(EMI18nTable(&count), 0);
        ZI18n::SetLang(ZI18n::kEnglish);
        EXPECT_STREQ(ZI18n::Translate("写邮件"), "写邮件");
        return;
    }
    Install();
    // This value leaves the setting on "auto", as the bundles below show, so the locale given by
    // the parent decides the effective language.
    ZI18n::SetLang(ZI18n::ParseLang("zh-CN"));
    if (mode == "zh") {
        EXPECT_EQ(ZI18n::SystemLang(), ZI18n::kChinese);
        const char* text = "写邮件";
        // Compares pointers, not text: in Chinese the caller's own string is returned.
        EXPECT_EQ(ZI18n::Translate(text), text);
        EXPECT_STREQ(ZI18n::BundleJson().CStr(), "{\"lang\":\"auto\",\"eff\":\"zh\",\"dict\":{}}");
        ZI18n::SetLang(ZI18n::kEnglish);
        EXPECT_STREQ(ZI18n::Translate(text), "Compose");
    } else {
        EXPECT_EQ(ZI18n::SystemLang(), ZI18n::kEnglish);
        EXPECT_EQ(ZI18n::EffectiveLang(), ZI18n::kEnglish);
        std::string bundle = ZI18n::BundleJson().CStr();
        std::string script = "import sys, json\n"
                             "b = json.loads(sys.stdin.read())\n"
                             "print(b['lang'], b['eff'], len(b['dict']), b['dict']['待办邮件'])\n";
        int rc;
        EXPECT_EQ(ztest::RunPython(script, bundle, &rc), "auto en 44 Todo & Follow-up\n");
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test that also fixes which entry comes first.
        EXPECT_EQ(
            bundle.rfind(
                "{\"lang\":\"auto\",\"eff\":\"en\",\"dict\":{\"霁屿邮件\":\"Brenlow Mail\",", 0),
            0u);
        // An explicit choice wins over the detected locale.
        ZI18n::SetLang(ZI18n::kChinese);
        EXPECT_STREQ(ZI18n::Translate("写邮件"), "写邮件");
    }
}

TEST(EMI18nLocale, ChineseLocaleMeansChinese) {
    // Exit code 0 is not enough, since a skipped test also ends that way; the summary line proves
    // that Child really ran.
    EXPECT_NE(RunChild("zh_CN.UTF-8", "zh").find("[  PASSED  ] 1 test"), std::string::npos);
    EXPECT_NE(RunChild("zh_TW", "zh").find("[  PASSED  ] 1 test"), std::string::npos);
}

TEST(EMI18nLocale, OtherLocalesMeanEnglish) {
    EXPECT_NE(RunChild("en_US.UTF-8", "en").find("[  PASSED  ] 1 test"), std::string::npos);
    EXPECT_NE(RunChild("C", "en").find("[  PASSED  ] 1 test"), std::string::npos);
    EXPECT_NE(RunChild("en_US", "empty").find("[  PASSED  ] 1 test"), std::string::npos);
}
