// Start to first paint of a page in a window: our web shell (ZWindow,
// ZWebView with the bridge, the UI loop's bounded wait) against a bare
// WebKitGTK window on the same page, each a fresh process timed by
// hyperfine on a private Xvfb. Also reports the idle CPU of our loop
// (pidstat over 5 s) beside the bare window's.
//
//   shell_start_bench                 runs the comparison
//   shell_start_bench ours|bare PAGE  one start, ends at the first paint
//   shell_start_bench idle-ours|idle-bare PAGE  stays up for 10 s
//   shell_start_bench page-bare PAGE ANSWERS    the page, answered from a table
//
// Then the program itself: the built ostrel with its page on the demo
// workspace, in shot mode, against a bare WebKitGTK window on the same
// page whose commands answer from a table the bridge filled beforehand;
// each ends once the page says it is ready (its inbox filled) and the
// window is captured: start to a filled inbox.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "EMBridge.h"
#include "ZBenchDisplay.h"
#include "ZRecordingWebBackend.h"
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

// The page's start-up commands, asked of the bridge on the demo workspace
// in a private data home; the answers become a script that gives the
// bare window's page a window.zorva answering from them.
std::string RecordAnswers(const std::string& folder) {
    setenv("XDG_DATA_HOME", (folder + "/answers-data").c_str(), 1);
    ZRecordingWebBackend* backend = new ZRecordingWebBackend();
    ZWebView* view = ZWebView::CreateWithBackend(backend);
    EMBridge::Attach(nullptr, nullptr);
    EMBridge::Attach(view, nullptr);
    const char* calls[][2] = {
        {"em.resetDemo", "{}"},
        {"i18n.bundle", "{}"},
        {"em.bootstrap", "{}"},
        {"em.queryMessages",
         R"({"accountId":"","folderId":"UNIFIED_INBOX","offset":0,"limit":50})"},
        {"em.contacts", "{}"},
        {"em.popPendingLaunchAction", "{}"},
        {"win.chrome", "{}"},
    };
    std::string script = "(function () {\nvar answers = {};\nvar names = {};\n";
    script += "function recv(m) { answers[names[m.id]] = m.r; }\n";
    int id = 0;
    for (const auto& call : calls) {
        ++id;
        script += "names[" + std::to_string(id) + "] = '" + call[0] + "';\n";
        std::string request = "{\"t\":\"req\",\"id\":" + std::to_string(id) + ",\"m\":\"" +
                              call[0] + "\",\"a\":" + call[1] + "}";
        int before = backend->ScriptCount();
        view->DispatchMessage(request.c_str());
        for (int i = before; i < backend->ScriptCount(); ++i) {
            std::string text = backend->Script(i).CStr();
            const std::string prefix = "window.__zorvaRecv(";
            if (text.compare(0, prefix.size(), prefix) == 0)
                text = "recv(" + text.substr(prefix.size());
            script += text + ";\n";
        }
    }
    EMBridge::Shutdown();
    ZWebView::Destroy(view);
    script +=
        "answers['em.syncAccount'] = "
        "{ok: true, newMailCount: 0, bootstrap: answers['em.bootstrap']};\n"
        "window.zorva = {\n"
        "  invoke: function (name) {\n"
        "    if (name === 'win.ready') window.webkit.messageHandlers.ready.postMessage('');\n"
        "    return new Promise(function (resolve) {\n"
        "      setTimeout(function () { resolve(name in answers ? answers[name] : true); }, 0);\n"
        "    });\n"
        "  },\n"
        "  on: function () { return window.zorva; }\n"
        "};\n})();\n";
    unsetenv("XDG_DATA_HOME");
    return script;
}

// A bare WebKitGTK window on the page, with the answers script at document
// start; the page's modules load as in the program (file access). When
// the page says "win.ready" (its inbox filled) the window is captured to
// a PNG, as the program's shot mode does, and the process ends.
void OnBareSnapshot(GObject* view, GAsyncResult* result, gpointer path) {
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (surface != nullptr) {
        cairo_surface_write_to_png(surface, static_cast<const char*>(path));
        cairo_surface_destroy(surface);
    }
    gtk_main_quit();
}

void OnBareReady(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
    static std::string path = std::string(g_get_tmp_dir()) + "/ostrel-bench-bare.png";
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, OnBareSnapshot,
                                 const_cast<char*>(path.c_str()));
}

int RunPageBare(const char* page, const char* answersFile) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    std::ifstream in(answersFile);
    std::stringstream text;
    text << in.rdbuf();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "ready");
    WebKitUserScript* script =
        webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1320, 840);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                             "settings", settings, nullptr));
    g_signal_connect(content, "script-message-received::ready", G_CALLBACK(OnBareReady), web);
    gtk_container_add(GTK_CONTAINER(window), web);
    gtk_widget_show_all(window);
    gchar* uri = g_filename_to_uri(page, nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), uri);
    g_free(uri);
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

// Start to a filled inbox: the built program in shot mode (captured once
// its page says "win.ready") against the bare window on the same page,
// captured the same way; each a fresh process timed by hyperfine. The
// program's window shows only at "win.ready", so its first paint is that
// moment; the bare window paints its page's frame earlier.
bool CompareProgram(const std::string& self, const std::string& folder, double* ours,
                    double* bare) {
    std::string exe = OSTREL_PROGRAM;
    std::string page = exe.substr(0, exe.rfind('/')) + "/web/index.html";
    std::string answers = folder + "/answers.js";
    std::ofstream(answers) << RecordAnswers(folder);
    std::string home = folder + "/program-home";
    ZBenchShell("mkdir -p '" + home + "/data' '" + home + "/cache'");
    std::string json = folder + "/program.json";
    std::string program = "env HOME='" + home + "' XDG_DATA_HOME='" + home +
                          "/data' XDG_CACHE_HOME='" + home + "/cache' '" + exe + "' --shot '" +
                          folder + "/ours.png'";
    std::string peer = "'" + self + "' page-bare '" + page + "' '" + answers + "'";
    ZBenchShell("hyperfine -N --warmup 2 --runs 9 --export-json '" + json + "' \"" + program +
                "\" \"" + peer + "\" >&2");
    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    return Means(text.str(), ours, bare);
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
    double programOurs = 0, programBare = 0;
    bool programMeasured = CompareProgram(self, folder, &programOurs, &programBare);
    ZBenchStopXvfb(folder);
    if (!measured || !programMeasured) return 1;
    printf("start to first paint: ours %.1f ms, bare WebKitGTK %.1f ms\n", ours * 1000,
           bare * 1000);
    printf("idle CPU: ours %.2f %%, bare WebKitGTK %.2f %%\n", idleOurs, idleBare);
    printf("program start to filled inbox (captured): ours %.1f ms, bare WebKitGTK %.1f ms\n",
           programOurs * 1000, programBare * 1000);
    printf("\n%-48s %s\n", "case", "peer time / our time");
    printf("%-48s %.2f\n", "StartToFirstPaint/webkitgtk/ours", bare / ours);
    printf("%-48s %.2f\n", "ProgramFilledInbox/webkitgtk/ours", programBare / programOurs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "ours") == 0) return RunOurs(argv[2], 0);
    if (argc == 3 && strcmp(argv[1], "bare") == 0) return RunBare(argv[2], 0);
    if (argc == 3 && strcmp(argv[1], "idle-ours") == 0) return RunOurs(argv[2], 10000);
    if (argc == 3 && strcmp(argv[1], "idle-bare") == 0) return RunBare(argv[2], 10000);
    if (argc == 4 && strcmp(argv[1], "page-bare") == 0) return RunPageBare(argv[2], argv[3]);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    return Compare(self);
}
