// Start to first paint of a page in a window: our web shell (ZWindow,
// ZWebView with the bridge, the UI loop's bounded wait) against a bare
// WebKitGTK window on the same page, each a fresh process timed by
// hyperfine on a private Xvfb. Also reports the idle CPU of our loop
// (pidstat over 5 s) beside the bare window's.
//
//   shell_start_bench                 runs the comparison
//   shell_start_bench ours|bare PAGE  one start, ends at the first paint
//   shell_start_bench idle-ours|idle-bare PAGE  stays up for 10 s
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "ZBenchDisplay.h"
#include "ZSysClock.h"
#include "ZUiLoop.h"
#include "ZWebReply.h"
#include "ZWebShellWin.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

bool g_painted = false;

void OnPainted(const char*, ZWebReply* reply, void*) {
    g_painted = true;
    reply->Resolve("true");
    reply->Release();
}

void OnReady(bool ok, void* flag) {
    *static_cast<bool*>(flag) = ok;
}

int RunOurs(const char* page, int stayMs) {
    if (!ZUiLoopInit()) return 1;
    ZWindow window;
    if (!window.Create("bench", 1320, 840, ZWindow::kResizable)) return 1;
    ZWebView* view = ZWebView::Create();
    bool ready = false;
    view->SetReadyCallback(OnReady, &ready);
    std::string folder = page;
    view->SetWebFolder(folder.substr(0, folder.rfind('/') + 1).c_str());
    view->Bind("bench.painted", OnPainted, nullptr);
    if (!view->AttachWebView2(&window)) return 1;
    window.Show();
    ZWebShellNavState nav;
    int32_t width = 0, height = 0;
    uint64_t end = ZSysMonotonicMs() + uint64_t(stayMs);
    while (stayMs > 0 ? ZSysMonotonicMs() < end : !g_painted) {
        ZWebShellPumpMessages(8);
        ZWebShellFitView(&window, view, &width, &height);
        ZWebShellNavigateOnce(view, ready, &nav, page, nullptr);
    }
    view->DetachBackend();
    ZWebView::Destroy(view);
    window.DestroyHandle();
    return 0;
}

void OnBarePainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    gtk_main_quit();
}

gboolean OnBareTimeout(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int RunBare(const char* page, int stayMs) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "painted");
    if (stayMs == 0)
        g_signal_connect(content, "script-message-received::painted", G_CALLBACK(OnBarePainted),
                         nullptr);
    else
        g_timeout_add(guint(stayMs), OnBareTimeout, nullptr);
    ZBenchBareWindow(content, page);
    gtk_main();
    return 0;
}

// The first "mean" of each result in hyperfine's JSON, in order.
bool Means(const std::string& json, double* ours, double* bare) {
    size_t first = json.find("\"mean\":");
    size_t second = first == std::string::npos ? first : json.find("\"mean\":", first + 1);
    if (second == std::string::npos) return false;
    *ours = atof(json.c_str() + first + 7);
    *bare = atof(json.c_str() + second + 7);
    return *ours > 0 && *bare > 0;
}

// Average %CPU of a process over 5 s after it has settled for 3 s.
double IdleCpu(const std::string& self, const char* mode, const std::string& page) {
    std::string command = "'" + self + "' " + mode + " '" + page + "' & p=$!; sleep 3; " +
                          "LC_ALL=C pidstat -u -p $p 1 5 | awk '/^Average/ {print $8}'; wait $p";
    return atof(ZBenchShell(command).c_str());
}

int Compare(const std::string& self) {
    std::string page = std::string(ZORVA_SOURCE_DIR) + "/bench/data/first_paint.html";
    char pattern[] = "/tmp/ostrel-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::string folder = pattern;
    // One private display for every run.
    if (!ZBenchStartXvfb(folder)) return 1;
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    std::string json = folder + "/hyperfine.json";
    ZBenchShell("hyperfine -N --warmup 2 --runs 15 --export-json '" + json + "' \"'" + self +
                "' ours '" + page + "'\" \"'" + self + "' bare '" + page + "'\" >&2");
    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    double ours = 0, bare = 0;
    bool measured = Means(text.str(), &ours, &bare);
    double idleOurs = IdleCpu(self, "idle-ours", page);
    double idleBare = IdleCpu(self, "idle-bare", page);
    ZBenchStopXvfb(folder);
    if (!measured) return 1;
    printf("start to first paint: ours %.1f ms, bare WebKitGTK %.1f ms\n", ours * 1000,
           bare * 1000);
    printf("idle CPU: ours %.2f %%, bare WebKitGTK %.2f %%\n", idleOurs, idleBare);
    printf("\n%-48s %s\n", "case", "peer time / our time");
    printf("%-48s %.2f\n", "StartToFirstPaint/webkitgtk/ours", bare / ours);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "ours") == 0) return RunOurs(argv[2], 0);
    if (argc == 3 && strcmp(argv[1], "bare") == 0) return RunBare(argv[2], 0);
    if (argc == 3 && strcmp(argv[1], "idle-ours") == 0) return RunOurs(argv[2], 10000);
    if (argc == 3 && strcmp(argv[1], "idle-bare") == 0) return RunBare(argv[2], 10000);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    return Compare(self);
}
