// The program's page in the real WebKitGTK, against stand-in commands that
// record what the page asks: start-up with no account, the INBOX list, a
// message opened in a script-less sandbox, a mailto: link handed over,
// compose and send by keyboard, and the error shown where the user sent.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "ZTestDisplay.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZUiLoop.h"
#include "ZWebTestPump.h"
#include "ZWebView.h"
#include "ZWindow.h"
#include <nlohmann/json.hpp>

namespace {

using ztest::PumpFor;
using ztest::PumpUntil;

struct PageCalls {
    std::vector<std::pair<std::string, std::string>> list; // method, args
    int Count(const std::string& method) const {
        int n = 0;
        for (const auto& c : list)
            n += c.first == method;
        return n;
    }
    std::string Args(const std::string& method) const {
        for (const auto& c : list) {
            if (c.first == method) return c.second;
        }
        return "";
    }
};

PageCalls* g_calls = nullptr;

template <const char* kMethod, const char* kAnswer>
void Answer(const char* args, ZWebReply* reply, void*) {
    g_calls->list.emplace_back(kMethod, args);
    if (kAnswer[0] == '!')
        reply->Reject(kAnswer + 1, "发送失败");
    else
        reply->Resolve(kAnswer);
    reply->Release();
}

constexpr char kBootstrap[] = "em.bootstrap";
constexpr char kEmptyBoot[] = R"({"accounts":[],"folders":[],"storeIssues":[]})";
constexpr char kReset[] = "em.resetDemo";
constexpr char kDemoBoot[] =
    R"({"accounts":[{"id":"acc-work"}],"folders":[],"storeIssues":["ostrel_settings.json set aside"]})";
constexpr char kQuery[] = "em.queryMessages";
constexpr char kItems[] =
    R"({"totalMatched":2,"items":[)"
    R"({"id":"m1","fromName":"Ann","subject":"Hello","snippet":"hi","isRead":false},)"
    R"({"id":"m2","fromName":"Bob","subject":"Later","snippet":"yo","isRead":true}]})";
constexpr char kDetail[] = "em.messageDetail";
constexpr char kMessage[] =
    R"({"ok":true,"message":{"id":"m2","subject":"Later","fromName":"Bob","fromAddr":"b@x",)"
    R"("sanitizedHtml":"<p id=p>body</p><script>parent.postMessage('ran','*')</script>"}})";
constexpr char kSend[] = "em.sendMail";
constexpr char kSendFails[] = "!ESEND";
constexpr char kReady[] = "win.ready";
constexpr char kTrue[] = "true";
constexpr char kReport[] = "report";
constexpr char kPop[] = "em.popPendingLaunchAction";
// What else the page asks at start-up and in the composer.
constexpr char kBundle[] = "i18n.bundle";
constexpr char kChineseBundle[] = R"({"lang":"zh","eff":"zh","dict":{}})";
constexpr char kChrome[] = "win.chrome";
constexpr char kNoNativeChrome[] = R"({"native":false})";
constexpr char kContacts[] = "em.contacts";
constexpr char kNone[] = "[]";
constexpr char kSync[] = "em.syncAccount";
constexpr char kSynced[] =
    R"({"ok":true,"newMailCount":0,"bootstrap":{"accounts":[{"id":"acc-work"}],"folders":[]}})";
constexpr char kSignatures[] = "em.signaturesAndTemplates";
constexpr char kNoSignatures[] = R"({"signatures":[],"templates":[]})";

// The second take hands over a mailto: link (as a second launch would);
// every other take finds nothing.
void PopLaunchAction(const char* args, ZWebReply* reply, void*) {
    bool second = g_calls->Count(kPop) == 1;
    g_calls->list.emplace_back(kPop, args);
    reply->Resolve(second ? R"({"hasAction":true,"type":"mailto","raw":)"
                            R"("MAILTO:li%40example.cn,wu@x.cn?Subject=%E4%BD%A0%E5%A5%BD%20there)"
                            R"(&cc=c@x.cn&body=line%0Anext%ZZ"})"
                          : R"({"hasAction":false})");
    reply->Release();
}

TEST(ZWebPageGui, InboxReadComposeSend) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(ZUiLoopInit());
    std::string web = display->Folder() + "/web/";
    int code = 0;
    ztest::RunCommand("cp -r '" + ztest::SourceDir() + "/Apps/Ostrel/web' '" + web + "'", "",
                      &code);
    ASSERT_EQ(code, 0);

    PageCalls calls;
    g_calls = &calls;
    ZWindow window;
    ASSERT_TRUE(window.Create("Ostrel page", 1000, 700, ZWindow::kResizable));
    ZWebView* view = ZWebView::Create();
    view->SetWebFolder(web.c_str());
    view->Bind(kBootstrap, Answer<kBootstrap, kEmptyBoot>, nullptr);
    view->Bind(kReset, Answer<kReset, kDemoBoot>, nullptr);
    view->Bind(kQuery, Answer<kQuery, kItems>, nullptr);
    view->Bind(kDetail, Answer<kDetail, kMessage>, nullptr);
    view->Bind(kSend, Answer<kSend, kSendFails>, nullptr);
    view->Bind(kReady, Answer<kReady, kTrue>, nullptr);
    view->Bind(kReport, Answer<kReport, kTrue>, nullptr);
    view->Bind(kPop, PopLaunchAction, nullptr);
    view->Bind(kBundle, Answer<kBundle, kChineseBundle>, nullptr);
    view->Bind(kChrome, Answer<kChrome, kNoNativeChrome>, nullptr);
    view->Bind(kContacts, Answer<kContacts, kNone>, nullptr);
    view->Bind(kSync, Answer<kSync, kSynced>, nullptr);
    view->Bind(kSignatures, Answer<kSignatures, kNoSignatures>, nullptr);
    ASSERT_TRUE(view->AttachWebView2(&window));
    view->Navigate(("file://" + web + "index.html?v=1").c_str());

    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kReady) == 1; }, 30000));
    EXPECT_EQ(calls.Count(kReset), 1); // no account: the demo workspace
    EXPECT_EQ(nlohmann::json::parse(calls.Args(kQuery))["folderId"], "INBOX");

    auto key = [&](const char* k, bool ctrl) {
        view->RunScript((std::string("document.dispatchEvent(new KeyboardEvent('keydown',{key:'") +
                         k + "',ctrlKey:" + (ctrl ? "true" : "false") + ",bubbles:true}))")
                            .c_str());
    };
    key("ArrowDown", false);
    key("Enter", false);
    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kDetail) == 1; }, 20000));
    EXPECT_EQ(nlohmann::json::parse(calls.Args(kDetail))["id"], "m2");
    // The message's own script never runs; the page reports what it shows.
    // The page reports once the message is shown (polled: a loaded machine may take a while),
    // and at least 700 ms later, so a script inside the message had its chance to run.
    view->RunScript(
        "{ let ran = 0; window.addEventListener('message', () => ran++);"
        "const shown = Date.now(); const poll = setInterval(() => {"
        "const h = document.querySelector('#reader .subject'); const s = h && h.textContent;"
        "if (!s || Date.now() - shown < 700) return; clearInterval(poll);"
        "const f = document.querySelector('#reader iframe');"
        "window.zorva.invoke('report', {sandbox: f.getAttribute('sandbox'), ran,"
        "issues: document.getElementById('banner-text').textContent, subject: s}); }, 50); }");
    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kReport) == 1; }, 20000));
    nlohmann::json shown = nlohmann::json::parse(calls.Args(kReport));
    // Sandboxed without scripts (the page reads the frame's links itself).
    ASSERT_TRUE(shown["sandbox"].is_string());
    EXPECT_EQ(shown["sandbox"].get<std::string>().find("allow-scripts"), std::string::npos);
    EXPECT_EQ(shown["ran"], 0);
    EXPECT_EQ(shown["subject"], "Later");
    EXPECT_EQ(shown["issues"], "ostrel_settings.json set aside");

    // A link handed to the program: the page takes it when told and opens
    // a composer with its recipients, subject and body (percent-decoded; a
    // bad escape kept as it is), the body focused.
    EXPECT_EQ(calls.Count(kPop), 1); // at start-up
    view->EmitEvent("ostrel.launchPending", "{}");
    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kPop) == 3; }, 20000));
    view->RunScript(
        "{ const v = (id) => document.getElementById(id).value;"
        "window.zorva.invoke('report', {to: v('c-to'), title: v('c-subject'),"
        "text: v('c-body'), cc: v('c-cc'), hidden: document.getElementById('composer').hidden,"
        "focused: document.activeElement.id}); }");
    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kReport) == 2; }, 20000));
    nlohmann::json linked = nlohmann::json::parse(calls.list.back().second);
    EXPECT_EQ(linked["to"], "li@example.cn,wu@x.cn");
    EXPECT_EQ(linked["title"], "你好 there");
    EXPECT_EQ(linked["text"], "line%0Anext%ZZ");
    EXPECT_EQ(linked["cc"], "c@x.cn");
    EXPECT_EQ(linked["hidden"], false);
    EXPECT_EQ(linked["focused"], "c-body");

    key("n", true);
    view->RunScript("document.getElementById('c-to').value = 'c@example.com';"
                    "document.getElementById('c-subject').value = 'Re';"
                    "document.getElementById('c-body').value = 'a < b';");
    key("Enter", true);
    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kSend) == 1; }, 20000));
    nlohmann::json sent = nlohmann::json::parse(calls.Args(kSend));
    EXPECT_EQ(sent["toList"], "c@example.com");
    EXPECT_EQ(sent["accountId"], "acc-work");
    EXPECT_EQ(sent["ccList"], "") << "a new message, not the link's";
    EXPECT_EQ(sent["htmlBody"], "<div style=\"white-space:pre-wrap\">a &lt; b</div>");
    // The server's refusal is shown in the composer, where the user sent, as
    // its sentence: the code is for the log.
    view->RunScript("{ const wait = setInterval(() => {"
                    "const e = document.querySelector('#composer .error-slot');"
                    "if (!e || e.hidden || !e.textContent) return; clearInterval(wait);"
                    "window.zorva.invoke('report', {status: e.textContent}); }, 50); }");
    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kReport) == 3; }, 20000));
    EXPECT_EQ(nlohmann::json::parse(calls.list.back().second)["status"], "发送失败");

    // Its policy refuses network loads.
    view->RunScript("document.addEventListener('securitypolicyviolation', e => "
                    "window.zorva.invoke('report', {violated: e.violatedDirective}), {once: true});"
                    "fetch('http://127.0.0.1:9/x').catch(() => {});");
    ASSERT_TRUE(PumpUntil([&] { return calls.Count(kReport) == 4; }, 20000));
    EXPECT_EQ(nlohmann::json::parse(calls.list.back().second)["violated"], "connect-src");

    ZWebView::Destroy(view);
    window.DestroyHandle();
    ZUiLoopRunPending();
    g_calls = nullptr;
}

} // namespace
