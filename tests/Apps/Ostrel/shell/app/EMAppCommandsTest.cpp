// The app, language and desktop-settings commands: the workspace path
// checks, launch actions, link schemes, reveal, settings on a recording
// host, the language bundle and the about data.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "EMAppPaths.h"
#include "EMBridge.h"
#include "EMHost.h"
#include "EMJobLaunch.h"
#include "EMLaunchAction.h"
#include "EMRecordingHost.h"
#include "EMShellFixture.h"
#include "EMStore.h"
#include "ZClipboard.h"
#include "ZI18n.h"
#include "ZThread.h"
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The check works on the text alone; none of these paths need exist. Backslashes count as slashes
// and trailing slashes are dropped, and then the path must equal the directory or continue it
// after a slash. A ".." segment is refused even if it would lead back inside, while "a..b" is an
// ordinary name and passes. Control characters are refused as well.
TEST(EMAppPaths, InsideDir) {
    struct Case {
        const char* path;
        const char* dir;
        bool want;
    } cases[] = {
        {"/d/ws/attachments", "/d/ws/attachments", true},
        {"/d/ws/attachments/", "/d/ws/attachments", true},
        {"/d/ws/attachments/a.pdf", "/d/ws/attachments/", true},
        {"\\d\\ws\\attachments\\a.pdf", "/d/ws/attachments", true},
        {"/d/ws/attachments2/a.pdf", "/d/ws/attachments", false}, // sibling prefix
        {"/d/ws/Attachments/a.pdf", "/d/ws/attachments", false},  // case is kept
        {"/d/ws/attachments/../secret", "/d/ws/attachments", false},
        {"/d/ws/attachments/..", "/d/ws/attachments", false},
        {"..", "..", false},
        {"../x", "..", false},
        {"/d/ws/attachments/a..b", "/d/ws/attachments", true},
        {"/d/ws/attachments/a\x01", "/d/ws/attachments", false},
        {"/d/ws/attachments/a\x7f", "/d/ws/attachments", false},
        {"/d/ws/attachments/a\tb", "/d/ws/attachments", false},
        {"", "/d", false},
        {"/d/x", "", false},
        {"/", "/", true},
        {"/etc", "/", false}, // the root only through its own name: "/" + "/" never prefixes
    };
    for (const Case& c : cases)
        EXPECT_EQ(EMBridge::IsPathInsideDir(c.path, c.dir), c.want) << c.path << " in " << c.dir;
    // Backslashes turn into slashes first and the trailing ones go after that: C:\Mail\// becomes
    // C:/Mail/// and then C:/Mail. A path of slashes alone keeps one, so the root does not become
    // empty.
    EXPECT_STREQ(EMBridge::NormalizePathForCompare("C:\\Mail\\//").CStr(), "C:/Mail");
    EXPECT_STREQ(EMBridge::NormalizePathForCompare("///").CStr(), "/");
}

// Works like the shell fixture but with a desktop host, which the base class leaves null; the
// tests read from it what the commands asked for.
class EMAppCommands : public EMShellFixture {
protected:
    void SetUp() override {
        EMShellFixture::SetUp();
        // Attaches the same view a second time, now with the host.
        EMBridge::Attach(view, &host);
    }
    // A member, so it still exists when TearDown shuts the bridge down.
    RecordingHost host;

    // "em.popPendingLaunchAction": an .eml file is read on a job thread and
    // answered by the pump.
    json Pop() {
        // An answer already here means no file had to be read; null means that a job has been
        // started and its answer is still to come.
        json r = Call("em.popPendingLaunchAction");
        // Sleeps only on turns where Pump had nothing to do. After 20000 turns it gives up, and
        // the result is then null.
        for (int turn = 0; r.is_null() && turn < 20000; ++turn) {
            if (!EMBridge::Pump(view, true)) {
                ZThread::Sleep(1);
                continue;
            }
            json all = Drain();
            if (!all.empty()) r = all[0];
        }
        return r["r"];
    }
};

// What this process has read so far (its read calls), from /proc/self/io.
int64_t BytesRead() {
    // rchar counts the bytes returned by read calls of the whole process, so the job thread's
    // reading is included, and so is data served from the cache. The file consists of name and
    // number pairs, which >> splits at the blanks. The result is -1 if the file cannot be read.
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = -1;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

TEST_F(EMAppCommands, RealPathsAndLinks) {
    std::string root = DataRoot();
    std::string outside = folder + "/outside.txt";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is checked.
    std::ofstream(outside) << "x";
    std::ofstream(root + "/inside.txt") << "x";
    // The link's own path lies inside the root but its target does not, so comparing text would
    // let it pass; only resolving the path finds this out.
    ASSERT_EQ(symlink(outside.c_str(), (root + "/link.txt").c_str()), 0);
    EXPECT_TRUE(EMBridge::IsRealPathInsideDir((root + "/inside.txt").c_str(), root.c_str()));
    EXPECT_FALSE(EMBridge::IsRealPathInsideDir((root + "/link.txt").c_str(), root.c_str()));
    // A path that does not exist cannot be resolved and counts as outside.
    EXPECT_FALSE(EMBridge::IsRealPathInsideDir((root + "/missing.txt").c_str(), root.c_str()));

    json r = Call("app.reveal", json({{"path", root + "/link.txt"}}).dump());
    EXPECT_EQ(r["c"], "EPERM") << r;
    EXPECT_EQ(r["e"], "Only paths inside Ostrel workspace directories may be revealed");
    r = Call("app.reveal", json({{"path", root + "/inside.txt"}}).dump());
    EXPECT_EQ(r["r"], json({{"ok", true}})) << r;
    // Without a path the command reveals the data root.
    r = Call("app.reveal");
    EXPECT_EQ(r["r"]["ok"], true) << r;
    // Two entries for three calls: the refused link never reached the host.
    ASSERT_EQ(host.revealed.size(), 2u);
    EXPECT_EQ(host.revealed[1], root);
}

TEST_F(EMAppCommands, RevealTheStoreFolders) {
    ZString attachments;
    EMStore::GetAttachmentCacheDir(attachments);
    std::string a = attachments.CStr();
    // Trailing slashes are removed so that the cases below can append exactly what they mean: a +
    // "2" must be a sibling folder with the same beginning, not a file inside.
    while (!a.empty() && a.back() == '/')
        a.pop_back();
    // The folder itself is allowed with or without a slash at its end. The path through ".." names
    // the same folder and is still refused, as in the text check.
    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        {a, true},
        {a + "/", true},
        {a + "2", false},
        {a + "/../attachments", false},
        {DataRoot() + "/../" + ztest::SourceDir(), false},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        json r = Call("app.reveal", json({{"path", c.path}}).dump());
        EXPECT_EQ(r["t"] == "res", c.allowed) << c.path << " " << r;
    }
}

TEST_F(EMAppCommands, OpenUrlSchemes) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/", true}, {"http://example.org/", true},
        {"mailto:a@example.org", true}, {"HTTPS://example.org/", false},
        {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
        {" https://x", false},          {"", false},
    };
    for (const Case& c : cases) {
        // The host's list only grows, so it is emptied for each case; a refused URL must leave it
        // empty.
        host.opened.clear();
        json r = Call("app.openUrl", json({{"url", c.url}}).dump());
        if (c.opened) {
            EXPECT_EQ(r["r"], json({{"ok", true}})) << c.url;
            EXPECT_EQ(host.opened, std::vector<std::string>({c.url}));
        } else {
            EXPECT_EQ(r["c"], "ESCHEME") << c.url;
            EXPECT_EQ(r["e"], "Only http/https/mailto URLs are allowed");
            EXPECT_TRUE(host.opened.empty());
        }
    }
}

TEST_F(EMAppCommands, DesktopSettings) {
    EXPECT_EQ(Call("em.desktopSettings")["r"],
              json({{"ok", true}, {"closeToTray", true}, {"autoStart", true}}));
    // autoStart is left out here and ends up false: a missing setting counts as off, not as
    // unchanged, so the page has to send both each time.
    json r = Call("em.saveDesktopSettings", R"({"closeToTray":true})");
    EXPECT_EQ(r["r"], json({{"ok", true}, {"closeToTray", true}, {"autoStart", false}}));
    EXPECT_FALSE(host.autoStart);
    // Without a host there is nothing to hold the settings, so the answer says false for both even
    // though true was asked for.
    EMBridge::Attach(view, nullptr);
    EXPECT_EQ(Call("em.saveDesktopSettings", R"({"closeToTray":true,"autoStart":true})")["r"],
              json({{"ok", true}, {"closeToTray", false}, {"autoStart", false}}));
}

TEST_F(EMAppCommands, LanguageAndAbout) {
    json r = Call("i18n.setLang", R"({"lang":"en"})");
    EXPECT_EQ(r["r"]["lang"], "en") << r;
    EXPECT_EQ(Call("app.info")["r"]["name"], "Brenlow Mail");
    // An empty language is stored as zh-CN, and the answer is the same bundle that i18n.bundle
    // gives afterwards.
    r = Call("i18n.setLang", R"({"lang":""})");
    EXPECT_EQ(r["r"], Call("i18n.bundle")["r"]);
    ZString stored;
    EMStore::GetLanguage(stored);
    EXPECT_STREQ(stored.CStr(), "zh-CN");
    // Written to the store behind the command's back: app.info must follow the stored language,
    // and it gives zh back as it is, not as zh-CN.
    EMStore::SetLanguage("zh");
    json info = Call("app.info")["r"];
    EXPECT_EQ(info["name"], "霁屿邮件");
    EXPECT_EQ(info["nameEn"], "Brenlow Mail");
    EXPECT_EQ(info["version"], "1.0.11");
    EXPECT_EQ(info["build"], 10011);
    EXPECT_EQ(info["dataRootDir"], DataRoot());
    EXPECT_EQ(info["lang"], "zh");
    // rfind with position 0 can match only at the beginning, so this tests for the prefix.
    EXPECT_EQ(info["officialUrlZh"].get<std::string>().rfind("https://", 0), 0u);
}

TEST_F(EMAppCommands, CopyKeepsTheText) {
    ZClipboardSetKeepInternal(true);
    // Mixes Chinese and ASCII, so the UTF-8 text must come through the JSON and the clipboard
    // unchanged.
    EXPECT_EQ(Call("app.copyClipboard", R"({"text":"复制 me"})")["r"], json({{"ok", true}}));
    ZClipboardSetKeepInternal(false);
    ZString last;
    ZClipboardLastText(last);
    EXPECT_STREQ(last.CStr(), "复制 me");
}

TEST_F(EMAppCommands, LaunchActions) {
    EMAccount account;
    account.email = ZString::FromCString("me@example.org");
    // An imported file needs an account to go into, and this test has no demo workspace.
    ASSERT_TRUE(EMStore::SaveAccount(account, nullptr, nullptr));
    // The blank and the capital extension are intended: the path must not be split at the blank,
    // and .EML must count as .eml.
    std::string eml = folder + "/Hand Over.EML";
    std::ofstream(eml) << "From: a@example.org\r\nSubject: Launched\r\n\r\nbody\r\n";
    std::ofstream(folder + "/no-header.eml") << "just text\r\n";
    // Blanks around the text are ignored. The mailto scheme may be in any case and is handed on as
    // typed, while tray must be in lower case. With no type, field and value give the reason for
    // the refusal, or stay empty when the text is simply not an action.
    struct Case {
        std::string text;
        std::string type; // "" for no action
        std::string field, value;
    } cases[] = {
        {"tray:compose", "tray", "command", "compose"},
        {" \ttray:\n", "tray", "command", ""},
        {"  MAILTO:Boss@Example.org?subject=Hi  ", "mailto", "raw",
         "MAILTO:Boss@Example.org?subject=Hi"},
        {"Tray:compose", "", "", ""},
        {"   ", "", "", ""},
        {folder + "/missing.eml", "", "error", "Failed to read EML file from disk"},
        {folder + "/no-header.eml", "", "error", "No valid RFC 5322 headers found in EML"},
        {".eml", "", "", ""},
        {"https://example.org", "", "", ""},
        {" " + eml + " ", "eml", "subject", "Launched"},
    };
    for (const Case& c : cases) {
        json r = json::parse(EMBridge::LaunchActionToJson(c.text.c_str()).CStr(), nullptr, false);
        if (c.type.empty()) {
            // The whole object is compared, so a refusal may carry nothing besides its reason.
            json refusal = {{"hasAction", false}};
            if (!c.field.empty()) refusal[c.field] = c.value; // the reason, for the page
            EXPECT_EQ(r, refusal) << c.text;
            continue;
        }
        EXPECT_EQ(r["hasAction"], true) << c.text;
        EXPECT_EQ(r["type"], c.type) << c.text;
        EXPECT_EQ(r[c.field], c.value) << c.text;
    }
}

// Actions come out in the order they were queued. The missing file is taken off the queue with its
// one error answer, so it neither comes back nor blocks the tray action behind it.
TEST_F(EMAppCommands, PopTakesTheOldestAndForgetsFailures) {
    EXPECT_EQ(Pop(), json({{"hasAction", false}}));
    EMBridge::QueueLaunchAction((folder + "/gone.eml").c_str());
    EMBridge::QueueLaunchAction("tray:compose");
    EXPECT_EQ(Pop(), json({{"hasAction", false}, {"error", "Failed to read EML file from disk"}}));
    EXPECT_EQ(EMBridge::LaunchActionCount(), 1);
    json r = Pop();
    EXPECT_EQ(r["command"], "compose") << r;
    EXPECT_EQ(EMBridge::LaunchActionCount(), 0);
}

// An .eml file handed to the program: a 2,000,000,000-byte file (sparse)
// is refused from its size, a large one without headers from its first
// bytes, each with its reason for the page and little read; a good one is
// imported. The reading happens on the job thread, not in the request.
TEST_F(EMAppCommands, LaunchedEmlFilesAreReadOffTheUiThread) {
    EMAccount account;
    account.email = ZString::FromCString("me@example.org");
    ASSERT_TRUE(EMStore::SaveAccount(account, nullptr, nullptr));
    // The sizes lie on both sides of the limit: 256 MiB is 268,435,456 bytes, so the file of
    // 2,000,000,000 is refused for its size, while the one of 200,000,000 passes that check and
    // has to be refused for its content. A size of 0 leaves the file as its head was written.
    struct Case {
        std::string path;
        int64_t size;
        std::string head;
        std::string error; // "" for an import
    } cases[] = {
        {folder + "/huge.eml", 2000000000, "", "EML file is larger than 256 MiB"},
        {folder + "/large.eml", 200000000, "not a header\r\n",
         "No valid RFC 5322 headers found in EML"},
        {folder + "/good.eml", 0, "From: a@example.org\r\nSubject: Fine\r\n\r\nbody\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::ofstream(c.path, std::ios::binary) << c.head;
        if (c.size > 0) {
            // Lengthens the file without writing data; the part after the head reads as zeros and
            // takes hardly any disk space.
            ASSERT_EQ(truncate(c.path.c_str(), c.size), 0);
        }
        EMBridge::QueueLaunchAction(c.path.c_str());
        int64_t start = BytesRead();
        json r = Pop();
        // 4 << 20 is 4,194,304 bytes, far below the 200,000,000 of the second file, so reading
        // that one to its end would show.
        EXPECT_LT(BytesRead() - start, 4 << 20);
        if (c.error.empty()) {
            EXPECT_EQ(r["type"], "eml") << r;
            EXPECT_EQ(r["subject"], "Fine");
        } else {
            EXPECT_EQ(r, json({{"hasAction", false}, {"error", c.error}}));
        }
    }
}

// A file opened while only the demo exists goes into a demo account and
// the answer says so (the page then says how long it stays); once the
// user has an account of their own, it goes there.
TEST_F(EMAppCommands, LaunchedEmlSaysWhenItWentIntoTheDemo) {
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    std::string path = folder + "/mine.eml";
    std::ofstream(path, std::ios::binary) << "From: a@example.org\r\nSubject: Mine\r\n\r\nbody\r\n";
    EMAccount account;
    account.email = ZString::FromCString("me@example.org");
    ZString mine;
    // The same file is opened twice: first with only the demo accounts in the store, then after
    // the user's account has been saved. The demo accounts are still there in the second round, so
    // it also shows that the user's own account is preferred.
    for (bool demo : {true, false}) {
        SCOPED_TRACE(demo);
        if (!demo) {
            ASSERT_TRUE(EMStore::SaveAccount(account, &mine, nullptr));
        }
        EMBridge::QueueLaunchAction(path.c_str());
        json r = Pop();
        ASSERT_EQ(r["type"], "eml") << r;
        EXPECT_EQ(r["demo"], demo);
        EMMessage m;
        ASSERT_TRUE(EMStore::FindMessage(r["msgId"].get<std::string>().c_str(), &m));
        EXPECT_EQ(std::string(m.accountId.CStr()), demo ? "acc-work" : mine.CStr());
    }
}

// A thread start that runs nothing until the test says so.
int64_t (*g_deferredEntry)(void*) = nullptr;
// There is room for one start only: a second one would overwrite the first, whose job would then
// never run.
void* g_deferredArg = nullptr;
// Returns true as if a thread were running, so the bridge treats the job as started while the test
// decides when its work happens.
bool DeferredStarter(int64_t (*entry)(void*), void* arg, uint32_t* outId) {
    g_deferredEntry = entry;
    g_deferredArg = arg;
    *outId = 0;
    return true;
}

TEST_F(EMAppCommands, TheLaunchRequestReturnsBeforeTheFileIsRead) {
    std::string path = folder + "/large.eml";
    std::ofstream(path, std::ios::binary) << "not a header\r\n";
    ASSERT_EQ(truncate(path.c_str(), 200000000), 0);
    EMBridge::QueueLaunchAction(path.c_str());
    // In place just for the request below and taken out again before the job is run.
    EMBridge::SetThreadStarter(DeferredStarter);
    int64_t start = BytesRead();
    EXPECT_TRUE(Call("em.popPendingLaunchAction").is_null()); // not answered in the request
    // 64 << 10 is 65,536 bytes: room for small reads such as BytesRead's own, but not for the
    // file's 200,000,000.
    EXPECT_LT(BytesRead() - start, 64 << 10);
    EMBridge::SetThreadStarter(nullptr);
    ASSERT_NE(g_deferredEntry, nullptr);
    // Runs on the test's own thread, so the job has ended when this returns and no waiting is
    // needed.
    g_deferredEntry(g_deferredArg); // the job thread's work
    // Only now is the answer run in the view; Pump returns true because it had a finished job to
    // deal with.
    EXPECT_TRUE(EMBridge::Pump(view, true));
    json all = Drain();
    // Exactly one envelope: the request is answered once, by the pump.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["r"]["error"], "No valid RFC 5322 headers found in EML") << all;
}

} // namespace
