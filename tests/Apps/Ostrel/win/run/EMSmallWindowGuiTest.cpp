// The window on a small screen and after its page's process ends, in the
// program's own loop on the real web engine under the test display, with
// the demo workspace (no network): at 640x480 and 800x600 the caption's
// buttons, Settings and the composer's Send lie inside the page and are
// what a click there reaches; the reading frame's images keep their
// declared proportions; the connection test names the server it
// checked and shows no "null"; the self-check says what it checks; the
// page's web process killed comes back with a note in the status bar, and
// a second end within a minute asks natively, with a way to quit. Each
// step's screenshot is kept in test-output/ostrel-small-window/.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EMPageSteps.h"
#include "EMShellRun.h"
#include "EMShellState.h"
#include "ZPath.h"
#include "ZTestDesktopUser.h"
#include "ZTestDisplay.h"
#include "ZTestServer.h"
#include "ZTestSessionBus.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"
#include "ZWebShellWin.h"

// A namespace of its own: the test files of this program build as one unit.
namespace em_small_window {

using Json = nlohmann::json;

const char kHelpers[] = R"JS(
Object.assign(T, {
  async closeDialogs() {
    for (let open; (open = [...document.querySelectorAll('dialog[open]')]).length; await T.sleep(50))
      open.pop().querySelector('.dialog-close').click();
  },
  type(el, text) {
    el.value = text;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  },
});
return true;
)JS";

class PageUser : public EMPageUser {
public:
    explicit PageUser(ztest::TestDisplay* display)
        : EMPageUser(display, "ostrel-small-window", kHelpers) {}
};

// The engine's web processes started by this test program (directly or
// through the sandbox's launcher).
std::vector<pid_t> WebProcesses() {
    auto parentOf = [](pid_t pid, std::string* comm) {
        std::string stat;
        if (!ztest::ReadFile("/proc/" + std::to_string(pid) + "/stat", &stat)) return pid_t(0);
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) return pid_t(0);
        if (comm != nullptr) *comm = stat.substr(open + 1, close - open - 1);
        return pid_t(atoi(stat.c_str() + close + 4)); // ") S ppid"
    };
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = atoi(entry->d_name);
        std::string comm;
        if (pid <= 0 || parentOf(pid, &comm) == 0 || comm.rfind("WebKitWebProces", 0) != 0)
            continue;
        for (pid_t up = parentOf(pid, nullptr); up > 1; up = parentOf(up, nullptr)) {
            if (up == getpid()) {
                found.push_back(pid);
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

// Sizes the window as a user dragging its edge would, and checks what a
// user must reach there.
void CheckSize(ztest::TestDisplay* display, PageUser& user, int width, int height) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    display->Run("xdotool windowsize " + user.Window() + " " + std::to_string(width) + " " +
                 std::to_string(height));
    Json r = user.Step("size-" + size, "const w = " + std::to_string(width) +
                                           ", h = " + std::to_string(height) + R"JS(;
      await T.until(() => innerWidth === w && innerHeight === h, 'the page at ' + w + 'x' + h + ' (now ' + innerWidth + 'x' + innerHeight + ')', 5000);
      await T.sleep(300);
      const caption = ['#win-min', '#win-max', '#win-close', '#open-settings', '#open-accounts', '#sync-all']
        .map((s) => T.reach(s)).filter(Boolean);
      const rows = document.querySelectorAll('#message-list li.msg').length;
      const list = T.reach('#message-list li.msg');
      return { caption, list, rows };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["caption"], Json::array()) << size << ": " << r.dump();
    EXPECT_EQ(r["list"], "") << size << ": " << r.dump();
    EXPECT_TRUE(user.Shoot("inbox-" + size));

    // The folders behind the caption's button when the window is narrow,
    // then the composer, with Send in reach.
    r = user.Step("compose-" + size, R"JS(
      const narrow = getComputedStyle(T.$('#nav-toggle')).display !== 'none';
      if (narrow) T.$('#nav-toggle').click();
      const compose = await T.until(() => T.$('#sidebar .compose-button'), 'the compose button');
      const composeReach = T.reach('#sidebar .compose-button');
      compose.click();
      await T.until(() => !T.$('#composer').hidden, 'the composer');
      await T.sleep(300);
      return { narrow, composeReach, send: T.reach('#c-send'), body: T.reach('#c-body'), to: T.reach('#c-to') };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["composeReach"], "") << size << ": " << r.dump();
    EXPECT_EQ(r["send"], "") << size << ": " << r.dump();
    EXPECT_EQ(r["body"], "") << size << ": " << r.dump();
    EXPECT_EQ(r["to"], "") << size << ": " << r.dump();
    EXPECT_TRUE(user.Shoot("composer-" + size));
    r = user.Step("discard-" + size, R"JS(
      T.$('#c-discard').click();
      await T.until(() => T.$('#composer').hidden, 'the composer closes');
      return true;
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
}

// The reading frame's images as the engine lays them out, in a frame whose
// text is 500 px wide: a picture declared wider keeps its declared
// proportions, shown or blocked, sized by attributes or by its style; one
// that fits keeps its declared size whatever the picture's own; one
// without a declared height keeps its picture's proportions.
void CheckImageSizes(PageUser& user) {
    Json r = user.Step("image-sizes", R"JS(
      const { frameDocument } = await import('./js/mail/reader-frame.js');
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 64;
      const png = canvas.toDataURL('image/png');
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-same-origin';
      frame.style.cssText = 'position:fixed;left:0;top:0;width:532px;height:1400px;border:0';
      const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
      const img = (id, attributes) => `<img id="${id}" ${attributes}><br>`;
      frame.srcdoc = frameDocument(
        img('wide', `src="${png}" width="1000" height="200"`) +
        img('fits', `src="${png}" width="300" height="60"`) +
        img('free', `src="${png}" width="300"`) +
        img('styled', `src="${png}" style="width:1000px;height:200px"`) +
        img('blocked', 'data-blocked-src="1" width="1000" height="200" alt="A picture"') +
        img('blockedBare', 'data-blocked-src="1" width="1000px" height="200"') +
        img('blockedFits', 'data-blocked-src="1" width="300" height="60" alt="A picture"'),
        { allowRemoteImages: true });
      document.body.append(frame);
      await loaded;
      const doc = frame.contentDocument;
      await T.until(() => [...doc.images].every((i) => i.complete), 'the images');
      const out = {};
      for (const i of doc.images) {
        const b = i.getBoundingClientRect();
        out[i.id] = [Math.round(b.width), Math.round(b.height)];
      }
      frame.remove();
      return out;
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    const char* const want[][2] = {
        {"wide", "[500,100]"},       {"fits", "[300,60]"},     {"free", "[300,300]"},
        {"styled", "[500,100]"},     {"blocked", "[500,100]"}, {"blockedBare", "[500,100]"},
        {"blockedFits", "[300,60]"},
    };
    for (const auto& [id, size] : want)
        EXPECT_EQ(r[id], Json::parse(size)) << id << ": " << r.dump();
}

void CheckConnectionTest(PageUser& user, int closedPort) {
    // A server that refuses, then the demo account, whose test passes.
    Json r = user.Step("test-refused",
                       R"JS(
      ostrel.i18n.setBundle(await ostrel.client.call('i18n.setLang', { lang: 'en' }));
      T.$('#open-accounts').click();
      const add = await T.until(() => [...document.querySelectorAll('dialog[open] button')].find((b) => b.textContent === ostrel.t('添加账号')), 'the accounts');
      add.click();
      const form = await T.until(() => T.$('dialog[open] form.account-form'), 'the account form');
      T.type(form.elements.email, 'nobody@refused.test');
      T.type(form.elements.passwordOrToken, 'x');
      T.type(form.elements.recvHost, '127.0.0.1');
      T.type(form.elements.recvPort, ')JS" +
                           std::to_string(closedPort) + R"JS(');
      T.type(form.elements.smtpHost, '127.0.0.1');
      T.$('dialog[open] [data-action=test]').click();
      const box = await T.until(() => T.$('dialog[open] .test-result[data-ok]'), 'the test result', 25000);
      const out = { ok: box.dataset.ok, head: box.querySelector('strong').textContent, text: box.textContent };
      await T.closeDialogs();
      return out;
    )JS",
                       40000);
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["ok"], "false") << r.dump();
    EXPECT_EQ(r["head"], "Incoming server: failed; outgoing server: not tested") << r.dump();
    EXPECT_EQ(r["text"].get<std::string>().find("null"), std::string::npos) << r.dump();

    r = user.Step("test-demo", R"JS(
      T.$('#open-accounts').click();
      const edit = await T.until(() => T.$('dialog[open] .account-row button'), 'an account');
      edit.click();
      await T.until(() => T.$('dialog[open] form.account-form'), 'the account form');
      T.$('dialog[open] [data-action=test]').click();
      const box = await T.until(() => T.$('dialog[open] .test-result[data-ok]'), 'the test result', 25000);
      return { ok: box.dataset.ok, head: box.querySelector('strong').textContent, text: box.textContent };
    )JS",
                  40000);
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["ok"], "true") << r.dump();
    EXPECT_EQ(r["head"], "Incoming server: ok; outgoing server: not tested") << r.dump();
    EXPECT_EQ(r["text"].get<std::string>().find("null"), std::string::npos) << r.dump();
    EXPECT_TRUE(user.Shoot("connection-test"));
    r = user.Step("test-close", "await T.closeDialogs(); return true;");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
}

void CheckSelfCheck(PageUser& user) {
    Json r = user.Step("self-check", R"JS(
      ostrel.actions.organiser('diagnostics');
      const dialog = await T.until(() => T.$('dialog[open]'), 'the inspector');
      const run = [...dialog.querySelectorAll('button.primary')].pop();
      const label = run.textContent;
      run.click();
      const head = await T.until(() => T.$('.diag-out h3', dialog) && T.$('.diag-out dl', dialog) && T.$('.diag-out h3', dialog), 'the self-check');
      return { label, head: head.textContent, text: dialog.textContent };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["label"], "Run the self-check") << r.dump();
    EXPECT_NE(r["head"].get<std::string>().find("not your account"), std::string::npos) << r.dump();
    EXPECT_NE(r["text"].get<std::string>().find("checks no account"), std::string::npos)
        << r.dump();
    EXPECT_TRUE(user.Shoot("self-check"));
    r = user.Step("self-check-close", "await T.closeDialogs(); return true;");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
}

// Kills the page's web process; the page comes back, noted in its status
// bar.
void CheckFirstEnd(PageUser& user) {
    Json r = user.Step("no-sync-on-start", R"JS(
      const prefs = JSON.parse(localStorage.getItem('ostrel.prefs') || '{}');
      localStorage.setItem('ostrel.prefs', JSON.stringify({ ...prefs, syncOnStart: false }));
      await T.until(() => !ostrel.sync.busy, 'no sync running');
      return true;
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    std::vector<pid_t> web = WebProcesses();
    ASSERT_FALSE(web.empty()) << "no web process found";
    for (pid_t pid : web)
        kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(user.WaitReady(60000)) << "the page did not come back";
    r = user.Step("restarted", R"JS(
      await T.until(() => T.$('#message-list li.msg'), 'the inbox again');
      return { search: location.search, status: T.$('#status').textContent, reach: T.reach('#win-close') };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_NE(r["search"].get<std::string>().find("restarted=1"), std::string::npos) << r.dump();
    EXPECT_EQ(
        r["status"],
        "The page stopped unexpectedly and was loaded again; input not yet saved may be lost.")
        << r.dump();
    EXPECT_EQ(r["reach"], "") << r.dump();
    EXPECT_TRUE(user.Shoot("restarted"));
}

// A second end within the minute: the native message, whose default
// button quits.
void CheckSecondEnd(ztest::TestDisplay* display, PageUser& user) {
    std::vector<pid_t> web = WebProcesses();
    ASSERT_FALSE(web.empty()) << "no web process found";
    for (pid_t pid : web)
        kill(pid, SIGKILL);
    ztest::DesktopUser asked(display, "--name 'The mail page stopped'");
    std::string message = asked.WaitFocused(30000);
    ASSERT_FALSE(message.empty()) << "no native message";
    EXPECT_TRUE(user.Shoot("asked", message));
    asked.Keys("Return");
}

TEST(EMSmallWindowGui, SmallScreensAndAnEndedPageKeepTheWindowUsable) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(ztest::SharedSessionBus().Start(&error)) << error;
    ztest::TempFolder home("ostrel-small-window");
    ASSERT_TRUE(ZPath::SetDataDirOverride(home.Path().c_str()));
    EMShell() = EMShellState();
    int closedPort = ztest::PickFreePorts(1)[0];

    const char* argv[] = {"ostrel"};
    std::atomic<bool> ended{false}, forced{false};
    std::thread user([&] {
        [&] {
            PageUser page(display);
            ASSERT_TRUE(page.WaitReady(90000)) << "the page never came up";
            Json r = page.Step("inbox", "return await T.until(() => T.$('#message-list li.msg') "
                                        "&& !ostrel.sync.busy, 'the first inbox', 30000) && true;");
            ASSERT_TRUE(EMStepOk(r)) << r.dump();
            CheckImageSizes(page);
            CheckConnectionTest(page, closedPort);
            CheckSelfCheck(page);
            CheckSize(display, page, 640, 480);
            CheckSize(display, page, 800, 600);
            CheckFirstEnd(page);
            CheckSecondEnd(display, page);
        }();
        for (int i = 0; i < 300 && !ended.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ended.load()) {
            forced = true;
            ZWebShellRequestQuit();
        }
    });
    int exitCode = EMShellMain(1, argv, EMPagePlatform());
    ended = true;
    user.join();
    ZWebShellPumpMessages(0); // a late quit request must not reach a later loop
    EMPageView() = nullptr;
    EXPECT_EQ(exitCode, kEMExitOk);
    EXPECT_FALSE(forced.load()) << "the native message's default button did not quit";
    ZPath::SetDataDirOverride(nullptr);
}

} // namespace em_small_window
