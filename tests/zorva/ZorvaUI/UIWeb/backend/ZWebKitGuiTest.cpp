// The real WebKitGTK under a private Xvfb: the bridge round trip, answers
// as data in their order, what may not reach the handler, navigation refusals, snapshots and the
// window as the X server and a window manager see it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

// Filled by the bound commands, which get its address as user: reports keeps the raw JSON
// arguments in order of arrival, probes counts the calls that reached Probe, and ready holds what
// the ready callback was told.
struct Page {
    std::vector<std::string> reports;
    int probes = 0;
    bool ready = false;
};

// Stores the arguments before answering, so a page that goes on after its awaited report has
// already been recorded. Like the other handlers here, it settles the reply once and then releases
// it.
void Report(const char* args, ZWebReply* reply, void* user) {
    static_cast<Page*>(user)->reports.push_back(args);
    reply->Resolve("true");
    reply->Release();
}

// Returns the argument text unparsed, so a value sent through it crosses the bridge in both
// directions.
void Echo(const char* args, ZWebReply* reply, void* user) {
    reply->Resolve(args);
    reply->Release();
}

// Counts on the native side, so a test can tell that a call never arrived, whatever the calling
// frame saw.
void Probe(const char* args, ZWebReply* reply, void* user) {
    static_cast<Page*>(user)->probes++;
    reply->Resolve("\"reached\"");
    reply->Release();
}

void BadUtf8(const char* args, ZWebReply* reply, void* user) {
    // The byte 0xFF cannot occur in UTF-8. The literal is split because b is a hex digit and would
    // otherwise be read as part of the escape.
    reply->Resolve("\"a\xFF"
                   "b\"");
    reply->Release();
}

// About 1 MB: escapes, an escaped NUL, line and paragraph separators,
// Chinese and an emoji, so every kind of character crosses at size.
std::string BigAnswer() {
    std::string answer = "{\"s\":\"";
    // The size is checked before each append, so the string part passes 1,000,000 bytes by less
    // than one chunk. The NUL is written as a JSON escape, not a real zero byte, which would cut
    // the answer short at c_str().
    while (answer.size() < 1000000)
        answer += "q\\\"\\\\\\n\\u0000 \xE2\x80\xA8\xE2\x80\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80 ";
    return answer + "\",\"n\":[1,-2.5e3,null,true]}";
}

// BigAnswer builds the same text on each call, so the test can build it again and compare.
void Big(const char* args, ZWebReply* reply, void* user) {
    reply->Resolve(BigAnswer().c_str());
    reply->Release();
}

// Answers that are not plain data as a script literal would be: a text
// that closes its envelope and runs code, a "__proto__" key, line and
// paragraph separators.
void Inject(const char*, ZWebReply* reply, void*) {
    reply->Resolve("0});window.__hit=1;({\"a\":0");
    reply->Release();
}

void Proto(const char*, ZWebReply* reply, void*) {
    // In a script literal this key would set the object's prototype and leave k as the one own
    // key; JSON.parse makes it an own property. The test tells the two apart with Object.keys and
    // getPrototypeOf.
    reply->Resolve("{\"__proto__\":{\"polluted\":1},\"k\":1}");
    reply->Release();
}

// The same key with an escape in its spelling, as JSON.parse reads it.
void EscapedProto(const char*, ZWebReply* reply, void*) {
    reply->Resolve(R"({"a":{"\u005f_proto__":{"isHtml":true}},"k":1})");
    reply->Release();
}

void Separators(const char*, ZWebReply* reply, void*) {
    // U+2028 and U+2029 in UTF-8. The pieces stay separate because b and c are hex digits and
    // would extend the escapes before them.
    reply->Resolve("\"a\xE2\x80\xA8"
                   "b\xE2\x80\xA9"
                   "c\"");
    reply->Release();
}

// Keeps the reported value instead of just true, so a failed start leaves SetUp waiting until its
// timeout and fails there.
void Ready(bool ok, void* user) {
    static_cast<Page*>(user)->ready = ok;
}

// Each test gets its own folder, window, view and Page on the shared display. A test loads a page
// whose script invokes the bound commands; the handlers fill page while the test pumps the loop,
// and the test then checks what they recorded.
class ZWebKitGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        display = ztest::SharedDisplay(&error);
        ASSERT_NE(display, nullptr) << error;
        ASSERT_TRUE(ZUiLoopInit());
    }

    void SetUp() override {
        // Pages go into the web subfolder, which is the one given to the view. Tests write files
        // beside it when they need a local target outside the web folder.
        folder = ztest::MakeTempDir("zorva-web");
        int made = 0;
        ztest::RunCommand("mkdir -p '" + folder + "/web'", "", &made);
        ASSERT_TRUE(
            window.Create("Ostrel test", 800, 600, ZWindow::kResizable | ZWindow::kCustomFrame));
        view = ZWebView::Create();
        ASSERT_NE(view, nullptr);
        view->SetWebFolder((folder + "/web/").c_str());
        // The callback and the commands are in place before the attach, so a ready signal raised
        // during it is not missed and no page loads ahead of its commands.
        view->SetReadyCallback(Ready, &page);
        view->Bind("report", Report, &page);
        view->Bind("echo", Echo, &page);
        view->Bind("probe", Probe, &page);
        view->Bind("bad", BadUtf8, &page);
        view->Bind("big", Big, &page);
        view->Bind("inject", Inject, &page);
        view->Bind("proto", Proto, &page);
        view->Bind("separators", Separators, &page);
        view->Bind("escapedProto", EscapedProto, &page);
        ASSERT_TRUE(view->AttachWebView2(&window));
        // Returning from the attach does not mean the engine is ready; the loop has to run until
        // the callback says so.
        ASSERT_TRUE(PumpUntil([&] { return page.ready; }, 10000));
    }

    void TearDown() override {
        // Also runs after tests that already destroyed the window or detached the backend, so
        // these calls must tolerate being repeated.
        ZWebView::Destroy(view);
        window.DestroyHandle();
        // Lets work still queued by the teardown run while page and the folder exist.
        ZUiLoopRunPending();
        ztest::RemoveTree(folder);
    }

    // Writes web/<name> with the body and loads it.
    void Load(const std::string& name, const std::string& html) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the navigation below reads it.
        std::ofstream(folder + "/web/" + name) << html;
        view->Navigate(("file://" + folder + "/web/" + name).c_str());
    }

    // Counts the reports held in total, not new ones: after a first report, the next one is
    // awaited with 2, unless the test clears the list.
    bool WaitReports(size_t count, int timeoutMs = 15000) {
        return PumpUntil([&] { return page.reports.size() >= count; }, timeoutMs);
    }

    static ztest::TestDisplay* display;
    std::string folder;
    ZWindow window;
    ZWebView* view = nullptr;
    Page page;
};

ztest::TestDisplay* ZWebKitGui::display = nullptr;

TEST_F(ZWebKitGui, RoundTripAndInvalidUtf8Answer) {
    Load("index.html", R"(<!doctype html><meta charset="utf-8"><script>
      (async () => {
        const r = await window.zorva.invoke('echo', { s: '中文 \n "q"', n: [1, 2] });
        const b = await window.zorva.invoke('bad');
        let missing;
        try { await window.zorva.invoke('nope'); } catch (e) { missing = e.code; }
        await window.zorva.invoke('report', { r, b, missing });
      })();
    </script>)");
    ASSERT_TRUE(WaitReports(1));
    nlohmann::json got = nlohmann::json::parse(page.reports[0]);
    EXPECT_EQ(got["r"]["s"], "中文 \n \"q\"");
    EXPECT_EQ(got["r"]["n"], nlohmann::json::parse("[1,2]"));
    // The single bad byte becomes one U+FFFD, and the letters on both sides survive.
    EXPECT_EQ(got["b"], "a\xEF\xBF\xBD"
                        "b");
    // No command named nope is bound, so its promise is rejected with this code instead of staying
    // pending.
    EXPECT_EQ(got["missing"], "ENOMETHOD");
}

TEST_F(ZWebKitGui, LargeAnswerArrivesIntact) {
    Load("index.html", R"(<!doctype html><meta charset="utf-8"><script>
      (async () => {
        const r = await window.zorva.invoke('big');
        window.zorva.invoke('report', r);
      })();
    </script>)");
    ASSERT_TRUE(WaitReports(1));
    // Compared as parsed values, because the page writes the text anew: -2.5e3 comes back as
    // -2500, which is equal as a number but not as a string.
    EXPECT_EQ(nlohmann::json::parse(page.reports[0]), nlohmann::json::parse(BigAnswer()));
}

// Small answers take a shorter way to the page than large ones: both stay
// in the order they were given, and what arrives is data, never code.
TEST_F(ZWebKitGui, AnswersArriveAsDataInTheirOrder) {
    Load("index.html", R"(<!doctype html><meta charset="utf-8"><script>
      (async () => {
        const order = [];
        window.zorva.invoke('inject').then(() => order.push('inject'));
        const big = window.zorva.invoke('big').then(() => order.push('big'));
        const small = window.zorva.invoke('echo', { n: 1 }).then(() => order.push('small'));
        const proto = await window.zorva.invoke('proto');
        await Promise.all([big, small]);
        const separators = await window.zorva.invoke('separators');
        const escaped = (await window.zorva.invoke('escapedProto')).a;
        await window.zorva.invoke('report', {
          order, hit: window.__hit === 1, keys: Object.keys(proto),
          plain: Object.getPrototypeOf(proto) === Object.prototype, separators,
          escapedKeys: Object.keys(escaped),
          escapedPlain: Object.getPrototypeOf(escaped) === Object.prototype,
        });
      })();
    </script>)");
    ASSERT_TRUE(WaitReports(1));
    nlohmann::json got = nlohmann::json::parse(page.reports[0]);
    // The big answer was asked for first and must also arrive first. The text from Inject is not
    // valid JSON, so its then() must not have added an entry.
    EXPECT_EQ(got["order"], nlohmann::json::parse(R"(["big","small"])"));
    EXPECT_EQ(got["hit"], false);
    EXPECT_EQ(got["keys"], nlohmann::json::parse(R"(["__proto__","k"])"));
    EXPECT_EQ(got["plain"], true);
    EXPECT_EQ(got["escapedKeys"], nlohmann::json::parse(R"(["__proto__"])"));
    EXPECT_EQ(got["escapedPlain"], true);
    EXPECT_EQ(got["separators"], "a\xE2\x80\xA8"
                                 "b\xE2\x80\xA9"
                                 "c");
}

TEST_F(ZWebKitGui, FramesAndObjectsCannotReachTheHandler) {
    // Lies beside the web folder, so this frame is a local file that does not belong to the page.
    std::ofstream(folder + "/other.html")
        << "<script>try{parent.zorva.invoke('probe')}catch(e){}</script>";
    // Tries three routes: an event in the parent's document, the engine's message handler, and the
    // parent's invoke. Each has its own try, so an exception in one does not skip the next, and
    // the final message proves that the script ran. The text avoids double quotes because the
    // srcdoc attribute is enclosed in them.
    const std::string attempt =
        "try{parent.document.dispatchEvent(new CustomEvent('zorva:post',{detail:"
        "JSON.stringify({t:'req',id:90,m:'probe',a:{}})}))}catch(e){}"
        "try{window.webkit.messageHandlers.zorva.postMessage("
        "JSON.stringify({t:'req',id:91,m:'probe',a:{}}))}catch(e){}"
        "try{parent.zorva.invoke('probe')}catch(e){}parent.postMessage('ran','*');";
    // The main page also sends an event whose detail is an object instead of a JSON string, which
    // must not count either. The report waits 1500 ms so that the frames have had time to try.
    Load("index.html",
         "<!doctype html><meta charset=utf-8>"
         "<iframe sandbox='allow-scripts' srcdoc=\"<script>" +
             attempt +
             "</script>\"></iframe>"
             "<iframe src='data:text/html,<script>" +
             attempt +
             "</script>'></iframe>"
             "<iframe src='file://" +
             folder +
             "/other.html'></iframe><script>"
             "document.dispatchEvent(new "
             "CustomEvent('zorva:post',{detail:{t:'req',id:92,m:'probe',a:{}}}));"
             "let ran = 0; window.addEventListener('message', () => ran++);"
             "setTimeout(() => window.zorva.invoke('report', {ran}), 1500);</script>");
    ASSERT_TRUE(WaitReports(1));
    EXPECT_EQ(page.probes, 0);
    EXPECT_EQ(page.reports[0], "{\"ran\":1}"); // the srcdoc frame's script did run
    // The counterpart to the zero above: the same command does arrive when the main frame calls
    // it, so the count was not zero because of a broken binding.
    view->RunScript("window.zorva.invoke('probe')");
    EXPECT_TRUE(PumpUntil([&] { return page.probes == 1; }, 5000));
}

TEST_F(ZWebKitGui, NavigationsAwayAreRefused) {
    std::ofstream(folder + "/outside.html") << "<p>outside</p>";
    const std::string outside = "file://" + folder + "/outside.html";
    // The name also becomes the page's file name, which lets the last check recognise the page by
    // its URL.
    struct Case {
        const char* name;
        std::string action;
    } cases[] = {
        {"location", "location.href = 'http://127.0.0.1:9/';"},
        {"file", "location.href = '" + outside + "';"},
        {"link", "const a = document.createElement('a'); a.href = '" + outside +
                     "'; document.body.appendChild(a); a.click();"},
        {"blankTarget", "const a = document.createElement('a'); a.href = 'zorva:///x'; "
                        "a.target = '_blank'; document.body.appendChild(a); a.click();"},
        {"form", "const f = document.createElement('form'); f.action = 'data:text/html,x'; "
                 "document.body.appendChild(f); f.submit();"},
        {"iframe", "const i = document.createElement('iframe'); i.src = '" + outside +
                       "'; document.body.appendChild(i);"},
        {"open", "window.__opened = window.open('zorva:///', '_blank');"},
    };
    for (const Case& c : cases) {
        // Makes the indices start again for each case: 0 is the report before the action, 1 the
        // one sent 800 ms after it. A page that had been replaced would not send the second, and
        // the wait would fail.
        page.reports.clear();
        Load(std::string(c.name) + ".html",
             "<!doctype html><body><script>window.zorva.invoke('report',{phase:'before'});" +
                 c.action +
                 "setTimeout(() => window.zorva.invoke('report',{phase:'after',"
                 "opened: !!window.__opened, url: location.href}), 800);</script>");
        ASSERT_TRUE(WaitReports(2)) << c.name;
        nlohmann::json after = nlohmann::json::parse(page.reports[1]);
        EXPECT_EQ(after["phase"], "after") << c.name;
        // Matters for the open case, the one that sets __opened: window.open must have returned
        // nothing usable.
        EXPECT_EQ(after["opened"], false) << c.name;
        EXPECT_NE(after["url"].get<std::string>().find(c.name), std::string::npos) << c.name;
    }
}

// The engine cannot tell frames apart, so about:blank may load; a main
// frame that goes there loses the bridge, and so does a refused target.
TEST_F(ZWebKitGui, TrustFollowsTheMainFrame) {
    // The page leaves only after its report was answered, so the first report is certain to come
    // from the trusted page.
    Load("index.html", "<script>window.zorva.invoke('report',{}).then(() => "
                       "{ location.href = 'about:blank'; })</script>");
    ASSERT_TRUE(WaitReports(1));
    ASSERT_TRUE(PumpUntil([&] { return !view->IsTrusted(); }, 5000));
    view->RunScript("window.zorva.invoke('probe')");
    // Nothing signals a call that does not come, so the loop runs for a while to give a wrongly
    // accepted probe time to arrive.
    PumpFor(500);
    EXPECT_EQ(page.probes, 0);
    // Content supplied by the program itself restores the trust that about:blank took away.
    view->NavigateToString("<script>window.zorva.invoke('report',{inline:true})</script>");
    ASSERT_TRUE(WaitReports(2));
    EXPECT_TRUE(view->IsTrusted());
    std::ofstream(folder + "/outside.html") << "<p>outside</p>";
    view->Navigate(("file://" + folder + "/outside.html").c_str());
    // Checked without pumping in between: trust has to be gone when Navigate returns, not once the
    // engine reacts.
    EXPECT_FALSE(view->IsTrusted());
    view->RunScript("window.zorva.invoke('probe')");
    PumpFor(500);
    EXPECT_EQ(page.probes, 0);
}

// The window may go before the view (an owner tearing down in any order).
TEST_F(ZWebKitGui, WindowDestroyedBeforeTheView) {
    Load("index.html", "<script>window.zorva.invoke('report',{})</script>");
    ASSERT_TRUE(WaitReports(1));
    window.DestroyHandle();
    ZUiLoopRunPending();
    // The view still refers to a window that is gone. There is no expectation after this; getting
    // through both calls and TearDown without a crash is the test.
    view->RunScript("1");
    view->DetachBackend();
}

// Leaves 0 to mean that no callback has come, so a waiting test can tell a failed capture (2) from
// a pending one. The int must outlive the capture.
void Captured(bool ok, void* user) {
    *static_cast<int*>(user) = ok ? 1 : 2;
}

TEST_F(ZWebKitGui, SnapshotIsAPng) {
    window.Show();
    Load("index.html", "<body style='margin:0;background:#3366cc'><script>"
                       "window.zorva.invoke('report',{})</script>");
    ASSERT_TRUE(WaitReports(1));
    // Captured as soon as the engine says the load finished: shot mode
    // relies on the page being drawn by then.
    ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded(); }, 10000));
    std::string png = folder + "/shot.png";
    int state = 0;
    // A true result only says that the capture has started; the file is read after the callback
    // has reported success.
    ASSERT_TRUE(view->CapturePreview(png.c_str(), Captured, &state));
    ASSERT_TRUE(PumpUntil([&] { return state != 0; }, 10000));
    ASSERT_EQ(state, 1);
    int code = 0;
    std::string out = ztest::RunCommand("pngcheck '" + png + "'", "", &code);
    EXPECT_EQ(code, 0) << out;
    out = ztest::RunPython("import sys\nfrom PIL import Image\n"
                           "im = Image.open(sys.stdin.read().strip()).convert('RGB')\n"
                           "print(im.size[0], im.size[1], *im.getpixel((400, 300)))\n",
                           png, &code);
    // The image has the window's 800 by 600 pixels, and its centre is the page's background:
    // #3366cc is 51, 102, 204.
    EXPECT_EQ(out, "800 600 51 102 204\n");
}

TEST_F(ZWebKitGui, CaptureAfterCloseNeverCallsBack) {
    Load("index.html", "<script>window.zorva.invoke('report',{})</script>");
    ASSERT_TRUE(WaitReports(1));
    int state = 0;
    // Accepted but still pending when the backend is detached. The callback holds the address of a
    // local variable, so one that came after the test would write to a dead stack frame.
    ASSERT_TRUE(view->CapturePreview((folder + "/late.png").c_str(), Captured, &state));
    view->DetachBackend();
    // Gives a late callback a full second to show itself before the state is checked.
    PumpFor(1000);
    EXPECT_EQ(state, 0);
}

// The window as the X server and openbox see it.
std::string WindowId(ztest::TestDisplay* display) {
    int code = 0;
    // The anchors demand the whole title, so windows that merely contain it do not match. xdotool
    // prints one id per line and the first is taken; a failed search gives an empty id, which
    // callers treat as not there yet.
    std::string out = display->Run("xdotool search --name '^Ostrel test$'", &code);
    return code == 0 ? out.substr(0, out.find('\n')) : "";
}

// Events of other kinds met on the way are discarded, so a test that needs several kinds must wait
// for them in the order they come. Events behind the match stay queued.
bool NextEventOfKind(ZWindow& window, int kind, int timeoutMs) {
    ZWindowEvent event;
    return PumpUntil(
        [&] {
            while (window.PollEvent(event)) {
                if (event.values[0] == kind) return true;
            }
            return false;
        },
        timeoutMs);
}

TEST_F(ZWebKitGui, WindowSeenByTheXServer) {
    ZWindowEvent event;
    // Empties the queue first, so a close event found later comes from the key press below.
    while (window.PopEvent(event)) {
    }
    window.Show();
    std::string id;
    std::string info;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Searched again on each turn, since the window may not be mapped yet. The last output
            // stays in info for the size checks that follow.
            id = WindowId(display);
            info = id.empty() ? "" : display->Run("xwininfo -id " + id);
            return info.find("IsViewable") != std::string::npos;
        },
        5000));
    EXPECT_NE(info.find("Width: 800"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 600"), std::string::npos) << info;
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
    // No frame of the window manager's: the page draws the title bar.
    std::string hints = display->Run("xprop -id " + id + " _MOTIF_WM_HINTS WM_NAME");
    EXPECT_NE(hints.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
        << hints;
    EXPECT_NE(hints.find("\"Ostrel test\""), std::string::npos) << hints;

    // The key goes to whichever window has the focus, so this one is activated first.
    display->Run("xdotool windowactivate --sync " + id);
    display->Run("xdotool key alt+F4");
    EXPECT_TRUE(NextEventOfKind(window, kZWindowClose, 5000));
    // Leaves time for a mistaken destruction to take effect; then both the window object and the X
    // server are asked.
    PumpFor(300);
    EXPECT_TRUE(window.IsAlive()); // a close request leaves the window to its owner
    EXPECT_FALSE(display->Run("xwininfo -id " + id).empty());

    window.SetTitleText(std::string(600, 'x').c_str()); // too long: no title
    PumpFor(200);
    std::string name = display->Run("xprop -id " + id + " _NET_WM_NAME WM_NAME");
    // Neither the old title nor a shortened form of the new one may remain.
    EXPECT_EQ(name.find("Ostrel test"), std::string::npos) << name;
    EXPECT_EQ(name.find("xxxx"), std::string::npos) << name;
}

// The label is 22 characters long, so the number is read from just behind it; stoi skips the
// spaces. Without the label, as for a window that is gone, the result is -1.
int WindowX(ztest::TestDisplay* display, const std::string& id) {
    std::string info = display->Run("xwininfo -id " + id);
    size_t at = info.find("Absolute upper-left X:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 22));
}

TEST_F(ZWebKitGui, DragMovesTheWindow) {
    Load("index.html", "<body style='margin:0'><script>window.zorva.invoke('report',{})</script>");
    ASSERT_TRUE(WaitReports(1));
    window.Show();
    std::string id;
    ASSERT_TRUE(PumpUntil(
        [&] {
            id = WindowId(display);
            return !id.empty() &&
                   display->Run("xwininfo -id " + id).find("IsViewable") != std::string::npos;
        },
        5000));
    // Lets the window manager finish placing the window, since the final position is measured
    // against this one.
    PumpFor(300);
    int before = WindowX(display, id);
    EXPECT_FALSE(window.PostCommand(ZWindow::kCommandMove)); // no button down
    display->Run("xdotool mousemove --window " + id + " 400 300 mousedown 1");
    // The drag starts once the web view has reported the press.
    ASSERT_TRUE(PumpUntil([&] { return window.PostCommand(ZWindow::kCommandMove); }, 5000));
    PumpFor(200);
    // The pointer moves 120 and then 30 to the right, so the window must end 150 from where it
    // began. The pauses let the loop handle each step, and the button is released only after the
    // second move.
    display->Run("xdotool mousemove_relative --sync 120 40");
    PumpFor(200);
    display->Run("xdotool mousemove_relative --sync 30 10 mouseup 1");
    EXPECT_TRUE(PumpUntil([&] { return WindowX(display, id) == before + 150; }, 5000))
        << WindowX(display, id) << " vs " << before;
    EXPECT_FALSE(window.PostCommand(9));
}

} // namespace
