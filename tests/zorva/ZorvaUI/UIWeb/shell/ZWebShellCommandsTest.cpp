// The web shell's "win." commands on a recording host, the edge reader,
// and the built-in update check's pieces: app ids, site URLs, the check
// URL, the answer object (read by python3's json) and the override file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ZPath.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZUpdateTestPeer.h"
#include "ZWebShellCommands.h"
#include "ZWebShellHost.h"
#include "ZWebShellUpdate.h"
#include "ZWebTestView.h"

namespace {

using nlohmann::json;

// Runs the shell's commands and update helpers over tables of inputs and expected results. The
// command tests bind to a recording view, post one request at a time, and compare both the
// envelope sent back to the page and the call this host logged. The update tests call the reading,
// encoding and answer functions directly, with python3 as a second opinion on percent-encoding and
// JSON. The last two tests follow a whole check from arguments to answer: one hands a job to the
// thread function, the other posts app.checkUpdate and is answered from an override file.
class RecordingHost : public ZWebShellHost {
public:
    void BeginMoveOrResize(int32_t edge) override { log.push_back("move" + std::to_string(edge)); }
    void Minimize() override { log.push_back("min"); }
    void ToggleMaximize() override { log.push_back("max"); }
    void Close() override { log.push_back("close"); }
    void OnPageReady() override { log.push_back("ready"); }
    bool HasNativeChrome() override { return native; }
    std::vector<std::string> log;
    bool native = false;
};

// Posts one request and returns the first envelope that comes back, or a null json when the page
// got nothing. The method and args are pasted into the request text as they are, so args has to be
// JSON already.
json Call(ztest::RecordingView& page, const std::string& method, const std::string& args) {
    // Scripts left by an earlier call would otherwise come first, and all[0] would be the wrong
    // answer.
    page.backend->TakeScripts();
    page.backend->Post((R"({"t":"req","id":5,"m":")" + method + R"(","a":)" + args + "}").c_str());
    json all = page.Envelopes();
    return all.empty() ? json() : all[0];
}

// Checks both ends of each command: what the page is told and what the host is asked to do. A bad
// edge has to be refused before the host hears of it, so those rows expect an empty action.
TEST(ZWebShellWinCommands, CommandsOnARecordingHost) {
    struct Case {
        const char* method;
        const char* args;
        const char* answer; // the result, or the error code
        const char* action; // what the host saw, "" for nothing
    } cases[] = {
        {"win.drag", "{}", "true", "move0"},
        {"win.min", "{}", "true", "min"},
        {"win.max", "{}", "true", "max"},
        {"win.close", "{}", "true", "close"},
        {"win.ready", "{}", "true", "ready"},
        {"win.resize", R"({"edge":"tl"})", "true", "move5"},
        {"win.resize", R"({"edge":"br","x":1})", "true", "move8"},
        {"win.resize", R"({"edge":"l"})", "true", "move1"},
        {"win.resize", R"({"edge" : "tl"})", "EBADEDGE", ""},
        {"win.resize", R"({"edge":"left"})", "EBADEDGE", ""},
        {"win.resize", "{}", "EBADEDGE", ""},
        {"win.chrome", "{}", R"({"native":false})", ""},
    };
    // The answers do not depend on the host. With a null host the same rows expect the same result
    // or error, so win.drag still answers true and win.chrome still answers native false; just the
    // expected log changes to empty.
    for (bool withHost : {true, false}) {
        ztest::RecordingView page;
        RecordingHost host;
        ZWebShellBindCommands(page.view, withHost ? &host : nullptr, 0);
        for (const Case& c : cases) {
            host.log.clear();
            json e = Call(page, c.method, c.args);
            // Error rows carry a bare code, which is not JSON and cannot go through json::parse
            // below. They are compared with the envelope's c and e fields instead of r.
            if (std::string(c.answer) == "EBADEDGE") {
                EXPECT_EQ(e["c"], "EBADEDGE") << c.method << c.args;
                EXPECT_EQ(e["e"], "unknown edge");
            } else {
                // Parsing the expected text compares values, so "true" here means the boolean and
                // not a string.
                EXPECT_EQ(e["r"], json::parse(c.answer)) << c.method << c.args << e;
            }
            // An empty log reads as "", the same value the table uses for no action.
            std::string seen = host.log.empty() ? "" : host.log[0];
            EXPECT_EQ(seen, withHost ? c.action : "") << c.method << c.args;
            // The comparison above looks at the first entry alone; this catches a command that
            // reaches the host twice.
            EXPECT_LE(host.log.size(), 1u);
        }
    }
}

// With both flags set, win.max and win.ready are not bound at all, so they answer like an unknown
// method.
TEST(ZWebShellWinCommands, FlagsAndNativeChrome) {
    ztest::RecordingView page;
    RecordingHost host;
    host.native = true;
    ZWebShellBindCommands(page.view, &host, kZWebShellNoMaximize | kZWebShellNoReady);
    EXPECT_EQ(Call(page, "win.max", "{}")["c"], "ENOMETHOD");
    EXPECT_EQ(Call(page, "win.ready", "{}")["c"], "ENOMETHOD");
    EXPECT_EQ(Call(page, "win.chrome", "{}")["r"], json({{"native", true}}));
    // The table above uses seven win. commands, and app.checkUpdate is bound by the same call,
    // which makes eight. The two flags take away two and leave six.
    EXPECT_EQ(page.view->MethodCount(), 6);
}

// The numbers are the ones the host receives: tl is 5 here and win.resize logs move5 above. The
// rows show a search for the exact text "edge":" and not a JSON parse, so a space after the colon
// gives -1, while an object cut off right after tl still gives 5. The key may follow other
// members, but an escaped "edge" inside a string value does not count. The name has to match whole
// and in lower case, so brx and TL give -1.
TEST(ZWebShellWinCommands, EdgeReader) {
    struct Case {
        const char* args;
        int32_t want;
    } cases[] = {
        {R"({"edge":"l"})", 1},
        {R"({"edge":"r"})", 2},
        {R"({"edge":"t"})", 3},
        {R"({"edge":"b"})", 4},
        {R"({"edge":"tl"})", 5},
        {R"({"edge":"tr"})", 6},
        {R"({"edge":"bl"})", 7},
        {R"({"edge":"br"})", 8},
        {R"({"edge":"brx"})", -1},
        {R"({"edge":""})", -1},
        {R"({"edge": "l"})", -1},
        {R"({"edge":"TL"})", -1},
        {R"({"edge":"tl)", 5},
        {R"({"x":"\"edge\":\"r"})", -1},
        {nullptr, -1},
        {R"({"note":"a","edge":"b"})", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZWebShellParseEdge(c.args), c.want) << (c.args ? c.args : "(null)");
}

TEST(ZWebShellUpdate, AppIdsFromUrls) {
    struct Case {
        const char* url;
        const char* want;
    } cases[] = {
        {"https://www.brenlow.cn/ostrel", "ostrel"},
        {"https://www.brenlow.cn/ostrel/download?x=1", "ostrel"},
        {"https://www.brenlow.cn/mail#top", "mail"},
        {"https://ostrel.brenlow.com/", "ostrel"},
        {"https://ostrel.brenlow.com.evil/x", "ostrel"},
        {"https://example.org/", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ZWebShellAppIdFromUrl(c.url).CStr(), c.want) << (c.url ? c.url : "(null)");
    // Letters of both cases, digits, underscore and hyphen pass. A dot, an empty id and one of 65
    // characters do not.
    EXPECT_TRUE(ZWebShellIsValidAppId("Ostrel_2-x"));
    EXPECT_FALSE(ZWebShellIsValidAppId("a.b"));
    EXPECT_FALSE(ZWebShellIsValidAppId(""));
    EXPECT_FALSE(ZWebShellIsValidAppId(std::string(65, 'a').c_str()));
}

// Python's quote with safe='' is the reference: everything but letters, digits and _.-~ is encoded
// byte by byte. A percent sign is encoded too, so "%41" has to become "%2541" and must not be
// taken as already encoded.
TEST(ZWebShellUpdate, UrlEncodeMatchesPython) {
    std::vector<std::string> inputs = {"1.0.11", "a b+c/d?e=f&g", "中文",
                                       "~-._",   "%41",           std::string("\x01\x7f\xff", 3)};
    // The script drops the last piece of the split because the input ends with a newline, which
    // leaves an empty string after it.
    std::string ours, script = "import sys, urllib.parse\n"
                               "for line in sys.stdin.buffer.read().split(b'\\n')[:-1]:\n"
                               "    print(urllib.parse.quote(bytes.fromhex(line.decode()), "
                               "safe=''))\n";
    std::string input;
    for (const std::string& s : inputs) {
        ZString out;
        ZWebShellUrlEncode(out, s.c_str());
        // Python's print ends each result with a newline, so ours gets one too and the two outputs
        // can be compared as one string.
        ours += std::string(out.CStr()) + "\n";
        // Hex keeps the control and non-ASCII bytes intact on their way through the pipe and
        // leaves the newline free as the separator.
        input += ztest::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size()) + "\n";
    }
    int code = -1;
    EXPECT_EQ(ztest::RunPython(script, input, &code), ours);
    EXPECT_EQ(code, 0);
}

// Each row gives the raw arguments and the whole job expected from them. A leading v or V is
// dropped from the version, and a missing build is worked out from it: 2.3.4 gives 2*10000 + 3*100
// + 4 = 20304. Empty text or text that is not JSON gives the defaults brenlow, 1.0.0 and 10000. A
// fractional build is cut, so 10011.9 becomes 10011, and the negative build -5 is replaced by
// 10000.
TEST(ZWebShellUpdate, CheckArguments) {
    struct Case {
        const char* args;
        bool englishSystem;
        const char* appId;
        const char* version;
        int64_t build;
        const char* siteUrl;
        const char* checkUrl;
    } cases[] = {
        {R"({"app":"ostrel","version":"V2.3.4"})", false, "ostrel", "2.3.4", 20304,
         "https://www.brenlow.cn/ostrel",
         "https://www.brenlow.cn/api/v1/update/check?app=ostrel&version=2.3.4&build=20304"},
        {"", false, "brenlow", "1.0.0", 10000, "https://www.brenlow.cn/brenlow",
         "https://www.brenlow.cn/api/v1/update/check?app=brenlow&version=1.0.0&build=10000"},
        {"not json", false, "brenlow", "1.0.0", 10000, "https://www.brenlow.cn/brenlow",
         "https://www.brenlow.cn/api/v1/update/check?app=brenlow&version=1.0.0&build=10000"},
        {R"({"url":"https://www.brenlow.cn/mail/x","currentVersion":"v1.0.11","currentBuild":10011.9})",
         false, "mail", "1.0.11", 10011, "https://www.brenlow.cn/mail/x",
         "https://www.brenlow.cn/api/v1/update/check?app=mail&version=1.0.11&build=10011"},
        {R"({"appId":"bad id!","urlEn":"https://mail.brenlow.com/en","lang":"en-US"})", false,
         "brenlow", "1.0.0", 10000, "https://brenlow.brenlow.com",
         "https://brenlow.brenlow.com/api/v1/update/check?app=brenlow&version=1.0.0&build=10000"},
        {R"({"urlEn":"https://MAIL.brenlow.com/x","version":"0","build":-5})", true, "MAIL", "0",
         10000, "https://MAIL.brenlow.com/x",
         "https://MAIL.brenlow.com/api/v1/update/check?app=MAIL&version=0&build=10000"},
        {R"({"app":"o","urlZh":"http://www.brenlow.cn/o","version":"1 2"})", false, "o", "1 2",
         10000, "https://www.brenlow.cn/o",
         "https://www.brenlow.cn/api/v1/update/check?app=o&version=1%202&build=10000"},
    };
    // The later rows cover the choice of site. Either lang en-US or an English system selects the
    // .brenlow.com form. The invalid id "bad id!" falls back to brenlow, and the site is then
    // brenlow's own and not the urlEn that was passed. A plain http urlZh is replaced by the https
    // address for the app.
    for (const Case& c : cases) {
        ZWebShellUpdateJob job;
        ZWebShellReadCheckArgs(c.args, c.englishSystem, job);
        EXPECT_STREQ(job.appId.CStr(), c.appId) << c.args;
        // The version is kept unencoded in the job and encoded just in the check URL: "1 2" stays
        // as it is here and appears there as 1%202.
        EXPECT_STREQ(job.version.CStr(), c.version) << c.args;
        EXPECT_EQ(job.build, c.build) << c.args;
        EXPECT_STREQ(job.siteUrl.CStr(), c.siteUrl) << c.args;
        EXPECT_STREQ(job.checkUrl.CStr(), c.checkUrl) << c.args;
    }
}

// Every answer parsed by python3's json, returned as nlohmann values.
json ReadByPython(const std::vector<std::string>& answers) {
    // One answer per line: a raw line break inside an answer would split it and make python's
    // parse fail, so this also checks that line breaks in the notes are escaped.
    std::string input;
    for (const std::string& a : answers)
        input += a + "\n";
    int code = -1;
    std::string out = ztest::RunPython(
        "import sys, json\n"
        "print(json.dumps([json.loads(l) for l in sys.stdin.read().split('\\n')[:-1]]))\n",
        input, &code);
    EXPECT_EQ(code, 0) << out;
    // Parsing without exceptions turns bad output into a discarded value, which the caller's size
    // check then reports as a failure.
    return json::parse(out, nullptr, false);
}

// A status other than 200 or an empty body counts as not checked, and the current version, build
// and site are reported back. A 200 with a body counts as checked even when it is not JSON, as the
// <html> row shows. A leading byte order mark is skipped. Without a build the version supplies it,
// so 1.3.0 gives 10300. The http download address is replaced by the site URL, and answers older
// than the current build still report 10200 as latestBuild.
TEST(ZWebShellUpdate, AnswerObject) {
    ZWebShellUpdateJob job;
    // All rows share this job, so 1.2.0, 10200 and the ostrel site are the fallback values seen
    // throughout the table.
    ZWebShellReadCheckArgs(R"({"app":"ostrel","version":"1.2.0","build":10200})", false, job);
    struct Case {
        int32_t status;
        std::string body;
        bool checked, hasUpdate;
        const char* latest;
        int64_t latestBuild;
        const char* url;
        const char* notes;
    } cases[] = {
        {0, "", false, false, "1.2.0", 10200, "https://www.brenlow.cn/ostrel", ""},
        {404, R"({"version":"9.9.9"})", false, false, "1.2.0", 10200,
         "https://www.brenlow.cn/ostrel", ""},
        {200, "", false, false, "1.2.0", 10200, "https://www.brenlow.cn/ostrel", ""},
        {200, "<html>", true, false, "1.2.0", 10200, "https://www.brenlow.cn/ostrel", ""},
        {200, R"({"latest_version":"v1.2.0","latest_build":10200})", true, false, "1.2.0", 10200,
         "https://www.brenlow.cn/ostrel", ""},
        {200,
         "\xEF\xBB\xBF"
         R"({"version":"1.3.0","download_url":"https://dl.x/o.tgz",)"
         R"("changelog":"修复 \"引号\"\n第二行"})",
         true, true, "1.3.0", 10300, "https://dl.x/o.tgz", "修复 \"引号\"\n第二行"},
        {200, R"({"version":"2.0.0","build":30000,"url":"http://dl.x/plain"})", true, true, "2.0.0",
         30000, "https://www.brenlow.cn/ostrel", ""},
        {200, R"({"version":"1.1.0","build":0})", true, false, "1.1.0", 10200,
         "https://www.brenlow.cn/ostrel", ""},
        {200, R"({"build":10100})", true, false, "1.2.0", 10200, "https://www.brenlow.cn/ostrel",
         ""},
    };
    std::vector<std::string> answers;
    for (const Case& c : cases) {
        ZString out;
        ZWebShellUpdateResultJson(out, job, c.status, ZString::FromCString(c.body.c_str()));
        answers.push_back(out.CStr());
    }
    json read = ReadByPython(answers);
    // The loop below indexes both lists with the same i, so a different size has to end the test
    // here.
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); ++i) {
        const Case& c = cases[i];
        const json& r = read[i];
        EXPECT_EQ(r["checkedOk"], c.checked) << c.body;
        EXPECT_EQ(r["hasUpdate"], c.hasUpdate) << c.body;
        EXPECT_EQ(r["latestVersion"], c.latest) << c.body;
        // The latestVer field is the same version with a v in front, while latestVersion has none
        // even when the server sent one, as in the v1.2.0 row.
        EXPECT_EQ(r["latestVer"], std::string("v") + c.latest);
        EXPECT_EQ(r["latestBuild"], c.latestBuild) << c.body;
        EXPECT_EQ(r["downloadUrl"], c.url) << c.body;
        EXPECT_EQ(r["url"], c.url);
        EXPECT_EQ(r["notes"], c.notes);
        EXPECT_EQ(r["currentVer"], "v1.2.0");
        EXPECT_EQ(r["build"], 10200);
    }
    // Field order is lost once the answer is parsed, so the raw text is checked here. Calling
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    std::string first = answers[0];
    EXPECT_EQ(first.rfind(R"({"ok":true,"checkedOk":false,"hasUpdate":false,"app":"ostrel",)", 0),
              0u);
    // The English address is filled in although this job was read for a system that is not
    // English.
    EXPECT_NE(first.find(R"("officialUrlEn":"https://ostrel.brenlow.com","checkUrl":)"),
              std::string::npos);
}

} // namespace

namespace {

// The update thread against the local HTTPS server, run on this thread.
TEST(ZWebShellUpdateThread, AsksTheCheckUrl) {
    std::string error;
    ztest::UpdateTestPeer* peer = ztest::UpdateTestPeer::Shared(&error);
    ASSERT_NE(peer, nullptr) << error;
    // The 503 row offers a newer version and still expects no update, so the status has to be
    // looked at before the body. The last row has no server to reach, and the page must get an
    // answer all the same.
    struct Case {
        std::string reply;
        int status;
        bool reachable;
        bool checked, hasUpdate;
    } cases[] = {
        {R"({"version":"v1.3.0","build":10300,"notes":"n"})", 200, true, true, true},
        {R"({"latest_version":"v1.2.0","latest_build":10200})", 200, true, true, false},
        {R"({"version":"9.0.0"})", 503, true, false, false},
        {"", 200, false, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(peer->SetReply(c.reply, c.status));
        ztest::RecordingView page;
        // The job goes on the heap because it is handed over to ZWebShellUpdateThread; the test
        // neither reads nor deletes it after that call.
        ZWebShellUpdateJob* job = new ZWebShellUpdateJob;
        ZWebShellReadCheckArgs(R"({"app":"ostrel","appName":"Ostrel","version":"1.2.0"})", false,
                               *job);
        // The same path and query that ZWebShellReadCheckArgs builds from these arguments, with
        // the build 10200 worked out from 1.2.0.
        std::string target = "/api/v1/update/check?app=ostrel&version=1.2.0&build=10200";
        // Nothing is expected to listen on port 1 of the local machine, so the connection fails
        // without waiting on a real network.
        std::string base = c.reachable ? peer->Base() : "https://127.0.0.1:1";
        // Replaces the public check URL that the arguments produced; without this the test would
        // leave the machine.
        job->checkUrl = ZString::FromCString((base + target).c_str());
        // Gives the job a token for request id 3, through which the thread function answers the
        // page.
        job->reply.Create(page.view, 3);
        ZWebShellUpdateThread(job);
        // The thread function ran on this thread, so its answer is already recorded and no posted
        // work has to be run first.
        json e = page.Envelopes();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0]["r"]["checkedOk"], c.checked) << c.reply;
        EXPECT_EQ(e[0]["r"]["hasUpdate"], c.hasUpdate) << c.reply;
        // An unreachable row leaves the peer with the target of an earlier row, which would say
        // nothing about this one.
        if (c.reachable) {
            EXPECT_EQ(peer->LastTarget(), target);
        }
    }
}

TEST(ZWebShellUpdateThread, OverrideFileAnswersAtOnce) {
    std::string home = ztest::MakeTempDir("webshell-override");
    // Override files are looked up below the data folder, so it is pointed at a temporary one
    // first.
    ASSERT_TRUE(ZPath::SetDataDirOverride(home.c_str()));
    int code = -1;
    ztest::RunCommand("mkdir -p '" + home + "/mydata' '" + home + "/ostrel'", "", &code);
    // Without a dataDir argument the file is taken from the folder named after the app id.
    ztest::WriteWholeFile(home + "/ostrel/update_override.json",
                          R"({"version":"5.0.0","download_url":"https://dl.example/x"})");
    ztest::RecordingView page;
    ZWebShellBindCommands(page.view, nullptr, 0);
    // Call reads the answer straight after posting, so the override has to be answered within the
    // request itself.
    json e = Call(page, "app.checkUpdate", R"({"app":"ostrel","version":"1.0.0"})");
    EXPECT_EQ(e["r"]["hasUpdate"], true) << e;
    EXPECT_EQ(e["r"]["downloadUrl"], "https://dl.example/x");

    // The data folder's own file comes first.
    ztest::WriteWholeFile(home + "/mydata/update_override.json", R"({"version":"1.0.0"})");
    // The ostrel file still offers 5.0.0. A result without an update therefore shows that the file
    // in mydata was used.
    e = Call(page, "app.checkUpdate", R"({"app":"ostrel","version":"1.0.0","dataDir":"mydata"})");
    EXPECT_EQ(e["r"]["hasUpdate"], false) << e;
    // An override counts as a completed check even when it brings no update.
    EXPECT_EQ(e["r"]["checkedOk"], true);
    // Cleared before the folder is removed, so that later tests do not look for data in a path
    // that is gone.
    ZPath::SetDataDirOverride(nullptr);
    ztest::RemoveTree(home);
}

} // namespace
