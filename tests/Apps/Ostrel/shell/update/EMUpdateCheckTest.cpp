// The update check from the page: both command names start one job in
// the update slot, the language picks the site, and the real check answers
// from an override file (so nothing leaves the machine) with the program's
// own identity, the maker's server and only the maker's download links.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "EMBridgeFixture.h"
#include "EMUpdateCheck.h"
#include "ZI18n.h"
#include "ZMakerEndpoints.h"
#include <nlohmann/json.hpp>

namespace {

// Sends update commands through the page's own request path and compares the JSON that comes back.
// Page posts a command, waits for the job threads to end, then pumps the bridge until the answer
// has become a script. The runner can be swapped: a fake that counts its runs, none at all, or the
// real check reading a file under a private config folder. Runner and language outlive a test, so
// TearDown puts them back.
std::atomic<int> g_runs{0};
std::atomic<bool> g_english{false};

void FakeRunner(bool english, ZString* resultJson) {
    g_english.store(english);
    ++g_runs;
    resultJson->AssignCString(english ? "{\"ok\":true,\"lang\":\"en\"}"
                                      : "{\"ok\":true,\"lang\":\"zh\"}");
}

class EMUpdateCheck : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        // The base SetUp goes first because the path is built from its folder. WriteOverride
        // writes below this same path, which is how the real check comes to find the file.
        configHome =
            std::make_unique<ztest::ScopedEnv>("XDG_CONFIG_HOME", (folder + "/config").c_str());
        // Pinned so that a request without a lang comes out as Chinese on every machine; the "{}"
        // case relies on it.
        ZI18n::SetLang(ZI18n::kChinese);
        g_runs.store(0);
    }
    void TearDown() override {
        EMBridge::SetUpdateCheckRunner(nullptr);
        ZI18n::SetLang(ZI18n::kAuto);
        configHome.reset();
        EMBridgeFixture::TearDown();
    }
    // Posts the command as the page does and pumps its answer.
    nlohmann::json Page(const std::string& method, const std::string& args) {
        // Drops the scripts of earlier requests, so the count below sees only what this one
        // brought.
        backend->TakeScripts();
        // args goes in as it is and must already be valid JSON.
        std::string request = R"({"t":"req","id":)" + std::to_string(++lastId) + R"(,"m":")" +
                              method + R"(","a":)" + args + "}";
        backend->Post(request.c_str());
        // Waits through at most 30000 sleeps of 1 ms, about 30 s, then goes on without failing
        // here; the verdict is left to the caller's checks.
        for (int i = 0; i < 30000 && EMJobLiveThreads() > 0; ++i)
            ZThread::Sleep(1);
        while (EMBridge::Pump(view, true)) {
        }
        // Indexing this null by "t" gives null again, so the caller's comparison with "res" fails
        // instead of crashing.
        if (backend->ScriptCount() == 0) return nullptr;
        return Answer(backend->ScriptCount() - 1);
    }
    void WriteOverride(const std::string& text) {
        std::filesystem::create_directories(folder + "/config/Ostrel");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the next request; each write replaces the previous case's text.
        std::ofstream(folder + "/config/Ostrel/update_override.json", std::ios::binary) << text;
    }

    std::unique_ptr<ztest::ScopedEnv> configHome;
};

TEST_F(EMUpdateCheck, BothNamesStartTheJobInTheLanguageAsked) {
    EMBridge::SetUpdateCheckRunner(FakeRunner);
    // "en-US" counts as English but "EN" does not: the match minds upper and lower case.
    const struct {
        const char* method;
        const char* args;
        bool english;
    } cases[] = {
        {"app.checkUpdate", R"({"lang":"en"})", true},
        {"em.checkUpdate", R"({"lang":"en-US"})", true},
        {"em.checkUpdate", R"({"lang":"EN"})", false},
        {"app.checkUpdate", R"({"lang":"zh-CN"})", false},
        {"em.checkUpdate", "{}", false},
    };
    int runs = 0;
    for (const auto& c : cases) {
        nlohmann::json r = Page(c.method, c.args);
        ASSERT_EQ(r["t"], "res") << c.method << " " << c.args << " " << r.dump();
        EXPECT_EQ(r["r"]["lang"], c.english ? "en" : "zh") << c.method << " " << c.args;
        // Exactly one more run per request, so neither a skipped nor a doubled job passes.
        EXPECT_EQ(g_runs.load(), ++runs);
    }
    ZI18n::SetLang(ZI18n::kEnglish); // the interface's language counts too
    EXPECT_EQ(Page("em.checkUpdate", "{}")["r"]["lang"], "en");
}

TEST_F(EMUpdateCheck, WithoutARunnerItCouldNotCheck) {
    // The request itself still succeeds, so ok is true and only checkedOk tells that nothing was
    // checked.
    nlohmann::json r = Page("em.checkUpdate", "{}");
    EXPECT_EQ(r["r"], nlohmann::json::parse(R"({"ok":true,"checkedOk":false,"hasUpdate":false})"));
}

TEST_F(EMUpdateCheck, RealCheckAnswersFromTheOverride) {
    EMBridge::SetUpdateCheckRunner(EMBridge::RunUpdateCheck);
    const std::string zh = ZMakerEndpoints::kSiteZh, en = ZMakerEndpoints::kSiteEn;
    const std::string allowed = "https://download.brenlow.com/ostrel-2.0.0.tar.gz";
    // The second reply keeps its version and loses only its link. In the third, 1.0.11 equals the
    // running version, so there is no update, and without a download_url the download falls back
    // to the site.
    const struct {
        const char* name;
        std::string reply;
        const char* lang;
        bool hasUpdate;
        std::string latest, download, site;
    } cases[] = {
        {"newer with the maker's link", R"({"version":"2.0.0","download_url":")" + allowed + "\"}",
         "zh", true, "2.0.0", allowed, zh},
        {"a foreign link is replaced by the site",
         R"({"version":"2.0.0","download_url":"https://files.example.net/ostrel.tar.gz"})", "zh",
         true, "2.0.0", zh, zh},
        {"english site", R"({"version":"1.0.11"})", "en", false, "1.0.11", en, en},
    };
    for (const auto& c : cases) {
        WriteOverride(c.reply);
        nlohmann::json r = Page("em.checkUpdate", std::string(R"({"lang":")") + c.lang + "\"}");
        ASSERT_EQ(r["t"], "res") << c.name << " " << r.dump();
        nlohmann::json a = r["r"];
        EXPECT_EQ(a["checkedOk"], true) << c.name;
        EXPECT_EQ(a["hasUpdate"], c.hasUpdate) << c.name;
        EXPECT_EQ(a["app"], "ostrel") << c.name;
        EXPECT_EQ(a["currentVersion"], "1.0.11") << c.name;
        EXPECT_EQ(a["build"], 10011) << c.name;
        EXPECT_EQ(a["latestVersion"], c.latest) << c.name;
        EXPECT_EQ(a["downloadUrl"], c.download) << c.name;
        EXPECT_EQ(a["siteUrl"], c.site) << c.name;
        // The English site's server answers in English, else the update server.
        std::string server =
            c.site == en ? en.substr(0, en.size() - 1) : ZMakerEndpoints::kUpdateBase;
        EXPECT_EQ(a["checkUrl"],
                  server + "/api/v1/update/check?app=ostrel&version=1.0.11&build=10011")
            << c.name;
    }
}

} // namespace
