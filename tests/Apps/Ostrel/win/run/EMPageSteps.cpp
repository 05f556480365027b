/*
 * Runs JavaScript test steps inside a live web view and brings each result back to the calling
 * test as JSON. Step wraps a body in a script and sends it to the view, then blocks until OnReport
 * files the answer in a map shared by the whole process. The attach callback in the platform table
 * publishes the view, so steps fail until it has run. WaitReady must succeed before a step uses
 * window.T, which it installs. Window and Shoot work from outside the page, through xdotool and
 * screenshots.
 */
#include "EMPageSteps.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "ZTestSupport.h"
#include "ZUiLoop.h"
#include "ZWebReply.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

using Json = nlohmann::json;

// lock guards byStep. The map is shared by every EMPageUser, so two steps of the same name must
// not run at once.
struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::string> byStep; // step -> its JSON
};

Reports& TheReports() {
    static Reports reports;
    return reports;
}

// data is itself JSON text and is stored unparsed; Step parses it. Resolving the reply lets the
// page's awaited invoke finish.
void OnReport(const char* args, ZWebReply* reply, void*) {
    ZString step, data;
    ZWebView::JsonString(step, args, "step");
    ZWebView::JsonString(data, args, "data");
    Reports& r = TheReports();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        r.byStep[step.CStr()] = data.CStr();
    }
    r.changed.notify_all();
    reply->Resolve("true");
    reply->Release();
}

// What every test's steps use; a test's own helpers add to T. until's
// error names what it waited for (a text, or a function that gives one)
// and adds T.state() where the test has one.
const char kBaseHelpers[] = R"JS(
window.T = {
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  async until(fn, what, ms = 20000) {
    const end = Date.now() + ms;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end)
        throw new Error('timed out: ' + (typeof what === 'function' ? what() : what) + (T.state ? ' ' + JSON.stringify(T.state()) : ''));
      await T.sleep(50);
    }
  },
  $: (s, root = document) => root.querySelector(s),
  $$: (s, root = document) => Array.from(root.querySelectorAll(s)),
  // Why a control (or the one a selector finds) cannot be clicked where it
  // is drawn: outside the window's page, or covered; empty when it can.
  reach(target) {
    const el = typeof target === 'string' ? T.$(target) : target;
    const name = typeof target === 'string' ? target : el.tagName.toLowerCase();
    if (!el) return name + ': missing';
    const box = el.getBoundingClientRect();
    const inside = box.width > 0 && box.height > 0 && box.left >= 0 && box.top >= 0 &&
                   box.right <= innerWidth && box.bottom <= innerHeight;
    if (!inside) return name + ': at ' + JSON.stringify([box.left, box.top, box.right, box.bottom]) + ' in ' + innerWidth + 'x' + innerHeight;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit && (hit === el || el.contains(hit)) ? '' : name + ': covered by ' + (hit ? hit.outerHTML.slice(0, 80) : 'nothing');
  },
};
)JS";

} // namespace

// Null until the platform's attach callback runs. Atomic, so a test can poll it while another
// thread attaches the view.
std::atomic<ZWebView*>& EMPageView() {
    static std::atomic<ZWebView*> view{nullptr};
    return view;
}

// The entries are positional, so their order must match the fields of EMShellPlatform.
const EMShellPlatform& EMPagePlatform() {
    static const EMShellPlatform platform = {
        ZUiLoopInit,
        [] { return ZWebView::IsRuntimeAvailable(); },
        [](ZWindow* window, const char* title, int width, int height, int flags) {
            return window->Create(title, width, height, flags);
        },
        ZWebView::Create,
        [](ZWebView* view, ZWindow* window) {
            // Bound before attaching, so the handler is in place before the page can report. A
            // non-null view therefore doesn't mean a loaded page; WaitReady probes for that.
            view->Bind("test.report", OnReport, nullptr);
            EMPageView() = view;
            return view->AttachWebView2(window);
        },
    };
    return platform;
}

EMPageUser::EMPageUser(ztest::TestDisplay* display, const std::string& shots, const char* helpers)
    : m_display(display), m_shots("test-output/" + shots), m_helpers(helpers) {
    // mkdir makes one level at a time, so the parent comes first. An existing directory is fine,
    // as the results are ignored.
    mkdir("test-output", 0755);
    mkdir(m_shots.c_str(), 0755);
}

// body is the inside of an async function: its return value is the result, undefined becomes null,
// and a throw becomes {error: message}. The newline after it keeps a trailing // comment from
// swallowing the closing brace. name goes into quoted script text as is, so it must hold no quotes
// or backslashes.
Json EMPageUser::Step(const std::string& name, const std::string& body, int timeoutMs) {
    std::string script = "(async () => { let out; try { out = await (async () => {" + body +
                         "\n})(); } catch (e) { out = { error: String(e && e.message || e) }; }"
                         " await window.zorva.invoke('test.report', { step: '" +
                         name + "', data: JSON.stringify(out === undefined ? null : out) }); })();";
    Reports& r = TheReports();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        // Without this, a repeated step name would return the earlier run's result at once.
        r.byStep.erase(name);
    }
    ZWebView* view = EMPageView().load();
    if (view == nullptr) return Json{{"error", "no view"}};
    view->RunScript(script.c_str());
    std::unique_lock<std::mutex> hold(r.lock);
    // The predicate also catches a report that arrived before the wait began.
    if (!r.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                            [&] { return r.byStep.count(name) > 0; }))
        return Json{{"error", "no report from step " + name}};
    Json out = Json::parse(r.byStep[name], nullptr, false);
    return out.is_discarded() ? Json{{"error", "unreadable report"}} : out;
}

bool EMPageUser::WaitReady(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 1000) {
        if (EMPageView().load() == nullptr) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        // The probe throws until the page has both objects. The base helpers return nothing, so
        // m_helpers must end by returning true.
        Json ready = Step("ready",
                          "if (!window.ostrel || !document.body) throw new Error('loading');\n" +
                              std::string(kBaseHelpers) + m_helpers,
                          1000);
        if (ready == true) return true;
    }
    return false;
}

// The process's largest visible window: an earlier session in this
// process may have left a small one (a tooltip) behind.
const std::string& EMPageUser::Window() {
    // Only a found id is cached; while none is found, each call searches again.
    if (!m_window.empty()) return m_window;
    std::istringstream ids(m_display->Run("timeout 10 xdotool search --onlyvisible --pid " +
                                          std::to_string(getpid())));
    long bestArea = 0;
    for (std::string id; std::getline(ids, id);) {
        std::string geometry = m_display->Run("timeout 5 xdotool getwindowgeometry " + id);
        size_t at = geometry.find("Geometry: ");
        int width = 0, height = 0;
        // The 10 skips the text "Geometry: " itself.
        if (at == std::string::npos ||
            sscanf(geometry.c_str() + at + 10, "%dx%d", &width, &height) != 2)
            continue;
        // A 200x30 tooltip (6000) loses to a 1200x800 window (960000).
        if (long(width) * height > bestArea) {
            bestArea = long(width) * height;
            m_window = id;
        }
    }
    return m_window;
}

bool EMPageUser::Shoot(const std::string& name, const std::string& window) {
    // Numbered once per call, so retries overwrite one file: a third call with "menu" writes
    // 3-menu.png.
    std::string png = m_shots + "/" + std::to_string(++m_shot) + "-" + name + ".png";
    for (int attempt = 0; attempt < 40; ++attempt) {
        const std::string& id = window.empty() ? Window() : window;
        if (!id.empty()) {
            m_display->Run("import -window " + id + " '" + png + "'");
            int code = -1;
            // getcolors gives None above its limit; 1 << 24 covers every RGB colour, so len always
            // gets a list.
            std::string out = ztest::RunPython("from PIL import Image\nprint(len(Image.open('" +
                                                   png + "').convert('RGB').getcolors(1 << 24)))\n",
                                               "", &code);
            // Over 16 colours counts as drawn; a blank window has one. Output without a leading
            // number reads as 0 and leads to another attempt.
            if (atoi(out.c_str()) > 16) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}
