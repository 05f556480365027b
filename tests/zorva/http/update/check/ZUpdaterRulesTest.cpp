// The update check's text rules: names, percent-encoding (against python3's
// urllib.parse.quote), the three URL checks and the override folder names.
#include <gtest/gtest.h>

#include <string>

#include "ZPath.h"
#include "ZTestSupport.h"
#include "ZUpdateTestPeer.h"
#include "ZUpdater.h"

namespace {

// Passes the length along so that a NUL inside the text reaches the check and doesn't end the
// string early.
ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

// A name is 1 to 64 ASCII letters, digits, hyphens or underscores. The lengths 64 and 65 test both
// sides of the limit, and a null pointer is refused like an empty name.
TEST(UpdaterRules, ValidNames) {
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"ostrel", true},
        {"A-b_9", true},
        {std::string(64, 'a'), true},
        {"", false},
        {std::string(65, 'a'), false},
        {"a.b", false},
        {"a b", false},
        {"ä", false},
        {"../x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZUpdater::IsValidName(c.name.c_str()), c.ok) << c.name;
    EXPECT_FALSE(ZUpdater::IsValidName(nullptr));
}

TEST(UpdaterRules, PercentEncodeMatchesPython) {
    // One input per line, so none may contain a line break. %41+ shows that the percent sign is
    // encoded again, to %2541%2B, and not taken for a finished escape.
    const char* inputs[] = {"1.0.11", "a b&c=d/e?f#g", "~-._", "版本 v2", "%41+", ""};
    std::string lines;
    for (const char* in : inputs)
        lines += std::string(in) + "\n";
    int rc = 0;
    // Setting safe to '~' replaces Python's default of '/', so slashes are encoded too. The [:-1]
    // drops the piece after the last newline and still keeps the line of the empty input.
    std::string ref = ztest::RunPython("import sys, urllib.parse\n"
                                       "for line in sys.stdin.buffer.read().split(b'\\n')[:-1]:\n"
                                       "    print(urllib.parse.quote(line, safe='~'))\n",
                                       lines, &rc);
    ASSERT_EQ(rc, 0);
    std::string ours;
    for (const char* in : inputs) {
        ZString encoded;
        ZUpdater::PercentEncode(encoded, in);
        ours += std::string(encoded.CStr()) + "\n";
    }
    EXPECT_EQ(ours, ref);
}

TEST(UpdaterRules, HttpsAndSiteUrls) {
    const struct {
        std::string url;
        bool https, site;
    } cases[] = {
        {"https://www.brenlow.cn/ostrel/", true, true},
        {"https://h", true, true},
        {"https://", false, false},
        {"HTTPS://h/", false, false},
        {"https:///x", false, false},
        {"https://?q", false, false},
        {"https://@h", false, false},
        {"https://u@h/", false, false},
        {"https://h/a@b", true, true},
        {"https://h\\@x/", false, false},
        {"https://h/a b", false, false},
        {"https://h/\x7f", false, false},
        {std::string("https://h/\0x", 11), false, false},
        {"http://127.0.0.1", false, true},
        {"http://127.0.0.1:8080/", false, true},
        {"http://127.0.0.1:65535?x", false, true},
        {"http://127.0.0.1:0/", false, false},
        {"http://127.0.0.1:65536/", false, false},
        {"http://127.0.0.1:123456/", false, false},
        {"http://127.0.0.1:/", false, false},
        {"http://127.0.0.1.evil/", false, false},
        {"http://127.0.0.1@evil/", false, false},
        {"http://localhost:8080/", false, false},
        {"http://example.com/", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZUpdater::IsHttpsUrl(Z(c.url)), c.https) << c.url;
        EXPECT_EQ(ZUpdater::IsAcceptableSiteUrl(Z(c.url)), c.site) << c.url;
    }
}

TEST(UpdaterRules, DownloadLinks) {
    const struct {
        std::string url;
        // The host must be one of the download hosts or end in a dot and that host, so
        // evildl.brenlow.cn fails although its ending looks right. Letter case is ignored in the
        // host but not in the scheme. Ports, user info, empty labels and a trailing dot are
        // refused, and so is the last host, 240 + 14 = 254 characters long.
        bool ok;
    } cases[] = {
        {"https://download.brenlow.com/o.tgz", true},
        {"https://DL.Brenlow.CN/o.tgz", true},
        {"https://eu.dl.brenlow.cn", true},
        {"https://a.b.download.brenlow.com/x?y#z", true},
        {"https://dl.brenlow.cn.evil.net/x", false},
        {"https://evildl.brenlow.cn/x", false},
        {"https://.dl.brenlow.cn/x", false},
        {"https://a..dl.brenlow.cn/x", false},
        {"https://a%2f.dl.brenlow.cn/x", false},
        {"https://dl.brenlow.cn:443/x", false},
        {"https://u@dl.brenlow.cn/x", false},
        {"https://evil.net\\@dl.brenlow.cn/x", false},
        {"https://dl.brenlow.cn./x", false},
        {"http://dl.brenlow.cn/x", false},
        {"HTTPS://dl.brenlow.cn/x", false},
        {"https://dl.brenlow.cn/a b", false},
        {"https://brenlow.cn/x", false},
        {"https://example.org/x", false},
        {"https:///x", false},
        {"https://" + std::string(240, 'a') + ".dl.brenlow.cn/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZUpdater::IsAllowedDownloadUrl(Z(c.url)), c.ok) << c.url;
}

TEST(UpdaterRules, OverrideFolderNames) {
    ZString base;
    ZPath::DataDir(base);
    ZString expected;
    ZPath::Join(expected, base, ZString::FromCString("Ostrel"));
    ZString out;
    ZUpdater::OverrideFolder(out, "Ostrel");
    EXPECT_TRUE(out == expected);
    // Names that could climb out of the data folder, or hold a separator, colon or control
    // character, give no folder. The first of them finds the valid path still in out, so the
    // string must be cleared, not just left alone.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "a\x01", "a\x7f"}) {
        ZUpdater::OverrideFolder(out, bad);
        EXPECT_TRUE(out.IsEmpty()) << bad;
    }
    // An empty folder, which is what a refused name yields, reads as no override.
    ZUpdater::ReadOverride(out, ZString());
    EXPECT_TRUE(out.IsEmpty());
}

// Defaults the answer falls back to: the maker's app id and sites, the
// version without its "v", and a number derived from it.
TEST(UpdaterRules, ConfigurationDefaults) {
    std::string error;
    // Check runs inside this process here, not in a child, and depends on the trust bundle that
    // starting the peer puts into the environment.
    ztest::UpdateTestPeer* peer = ztest::UpdateTestPeer::Shared(&error);
    ASSERT_NE(peer, nullptr) << error;
    // The error status keeps the reply out of the result, so the values below come from the
    // configuration and its defaults alone.
    ASSERT_TRUE(peer->SetReply("{}", 500));
    // The configuration keeps bare pointers, so these strings have to live until Check returns.
    // With 65 characters the id is one too long and is replaced by brenlow.
    std::string longId(65, 'a'), base = peer->Base();
    // Zeroing leaves the build number at 0, so the number is derived from the version: 2 * 10000 +
    // 3 * 100 + 4 = 20304.
    ZUpdateCheckConfig config = {};
    config.appId = longId.c_str();
    config.currentVersion = "V2.3.4";
    config.siteUrlZh = "http://localhost:8080/";
    config.siteUrlEn = "http://127.0.0.1:8080/en";
    config.updateBaseUrl = base.c_str();
    ZUpdateInfo info;
    ZUpdater::Check(info, config);
    EXPECT_STREQ(info.appId.CStr(), "brenlow");
    EXPECT_STREQ(info.currentVersion.CStr(), "2.3.4");
    EXPECT_EQ(info.currentNumber, 20304u);
    EXPECT_STREQ(info.siteUrlZh.CStr(), "https://www.brenlow.cn/brenlow");
    EXPECT_STREQ(info.siteUrlEn.CStr(), "http://127.0.0.1:8080/en");
    EXPECT_STREQ(info.downloadUrl.CStr(), "https://www.brenlow.cn/brenlow");
    EXPECT_EQ(info.httpStatus, 500);
    EXPECT_FALSE(info.checkedOk);
    // An empty object is a reply: checked, nothing newer.
    ZUpdateInfo applied = info;
    // An array is turned down and an empty object then accepted on the same info, with nothing
    // newer found.
    EXPECT_FALSE(ZUpdater::ApplyReply(applied, ZString::FromCString("[]"), true));
    EXPECT_TRUE(ZUpdater::ApplyReply(applied, ZString::FromCString("{}"), true));
    EXPECT_TRUE(applied.checkedOk);
    EXPECT_FALSE(applied.hasUpdate);
}

} // namespace
