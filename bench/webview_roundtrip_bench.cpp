// Page round trips through our web view and bridge against the floor: a
// bare WebKitGTK view whose script-message handler evaluates the echo at
// once. One round trip: native runs a script, the page sends a request,
// native answers, the page reports back. Cases: a small answer (time per
// round trip; p50/p99 as counters) and a 1 MB answer. Without a display
// the program runs itself under xvfb-run.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "ZBenchRatio.h"
#include "ZUiLoop.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the "done" reports of both sides. Each Trip waits for the next value, and each
// constructor starts it again from zero.
int g_done = 0;
// Filled in main before the benchmarks run. Both sides send this same text.
std::string g_bigAnswer;
// The median round trip of each case, by method and side.
std::map<std::string, double> g_p50;

// Returns only once the count is reached, so callers work out want before they run the script that
// leads to it.
void PumpUntilDone(int want) {
    while (g_done < want)
        ZUiLoopWait(8);
}

// --- ours
void Echo(const char* args, ZWebReply* reply, void*) {
    // Hands the request's arguments back as the answer. Here as in the other handlers Release
    // comes last, after the one Resolve.
    reply->Resolve(args);
    reply->Release();
}

void Big(const char*, ZWebReply* reply, void*) {
    reply->Resolve(g_bigAnswer.c_str());
    reply->Release();
}

void Done(const char*, ZWebReply* reply, void*) {
    ++g_done;
    reply->Resolve(nullptr);
    reply->Release();
}

struct Ours {
    // Forms the second half of the g_p50 keys, such as "echo/ours", which main looks up by literal
    // text.
    static constexpr const char* kName = "ours";
    ZWindow window;
    ZWebView* view = nullptr;
    bool ready = false;
    Ours() {
        window.Create("bench", 400, 300, ZWindow::kResizable);
        view = ZWebView::Create();
        view->Bind("echo", Echo, nullptr);
        view->Bind("big", Big, nullptr);
        view->Bind("done", Done, nullptr);
        // The callback is set before the view is attached, so the report of readiness cannot be
        // missed. A lambda without captures converts to a plain function pointer, hence the object
        // travels as the user pointer.
        view->SetReadyCallback([](bool ok, void* self) { static_cast<Ours*>(self)->ready = ok; },
                               this);
        view->AttachWebView2(&window);
        while (!ready)
            ZUiLoopWait(8);
        // The counter is shared, so trips already made by the other side would otherwise end the
        // wait below at once.
        g_done = 0;
        // The page's own "done" shows that it has loaded and can reach the handlers, which were
        // bound earlier.
        view->NavigateToString("<script>window.zorva.invoke('done')</script>");
        PumpUntilDone(1);
    }
    // The method name goes into the script unescaped, so it must be a plain name bound above. For
    // "echo" the page invokes echo with {n:1} and, once that is answered, invokes done, which ends
    // the wait.
    void Trip(const char* method) {
        int want = g_done + 1;
        std::string script = std::string("window.zorva.invoke('") + method +
                             "',{n:1}).then(r => window.zorva.invoke('done'))";
        view->RunScript(script.c_str());
        PumpUntilDone(want);
    }
};

// --- the floor: a bare view, one handler in the page's world
struct Peer {
    static constexpr const char* kName = "peer";
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;

    static void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                          gpointer self) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // The string is newly allocated and ours to free, so it is copied into body first.
        char* text = jsc_value_to_string(value);
        std::string body = text;
        g_free(text);
        // "done" is answered too, as the bridge answers every request.
        if (body == "done") ++g_done;
        // One branch is a variable and the others are temporaries, so the whole expression is a
        // temporary. The big answer is copied here, and the reference keeps the copy alive to the
        // end of the function.
        const std::string& answer = body == "big"    ? g_bigAnswer
                                    : body == "done" ? std::string("null")
                                                     : std::string("{\"n\":1}");
        // The answers are JSON, which can stand as a JavaScript expression without quoting.
        std::string script = "window.__peerRecv(" + answer + ")";
        webkit_web_view_evaluate_javascript(static_cast<Peer*>(self)->view, script.c_str(), -1,
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    Peer() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // Connected before the handler is registered, so no message can arrive without a receiver.
        g_signal_connect(content, "script-message-received::peer", G_CALLBACK(OnMessage), this);
        webkit_user_content_manager_register_script_message_handler(content, "peer");
        view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
        // The view holds its own reference to the manager, so the one from the constructor is
        // dropped.
        g_object_unref(content);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_realize(window);
        g_done = 0;
        webkit_web_view_load_html(view,
                                  "<script>const h = window.webkit.messageHandlers.peer;"
                                  "let next = () => {}; window.__peerRecv = r => next(r);"
                                  "function ask(m) { return new Promise(res => { next = res; "
                                  "h.postMessage(m); }); }"
                                  "h.postMessage('done');</script>",
                                  "about:blank");
        PumpUntilDone(1);
    }
    // The page keeps a single resolver, so only one request may be open at a time. The answer to
    // "done" reaches the resolver of a promise already settled and does nothing. Its script is
    // sent before the next trip's, so it cannot settle the next request.
    void Trip(const char* method) {
        int want = g_done + 1;
        std::string script =
            std::string("ask('") + method +
            "').then(() => window.webkit.messageHandlers.peer.postMessage('done'))";
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        PumpUntilDone(want);
    }
};

// One object per side, built at first use and therefore after main has set up the UI loop. Both
// cases of a side share it, and its start-up falls outside the timed trips.
template <class Side>
Side& Instance() {
    static Side side;
    return side;
}

template <class Side>
void RoundTrip(benchmark::State& state, const char* method) {
    Side& side = Instance<Side>();
    std::vector<double> times;
    for (auto _ : state) {
        auto start = Clock::now();
        side.Trip(method);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The benchmarks are registered with manual time, so this value is what gets reported.
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        // The upper median: index 1000 of 2000 sorted times.
        state.counters["p50_us"] = times[times.size() / 2] * 1e6;
        g_p50[std::string(method) + "/" + Side::kName] = times[times.size() / 2];
        // Index 1980 of 2000 times. With the 40 trips of the 1 MB case it is index 39, the slowest
        // trip.
        state.counters["p99_us"] = times[times.size() * 99 / 100] * 1e6;
    }
}

void BM_Small_Ours(benchmark::State& s) {
    RoundTrip<Ours>(s, "echo");
}
void BM_Small_Peer(benchmark::State& s) {
    RoundTrip<Peer>(s, "echo");
}
void BM_Megabyte_Ours(benchmark::State& s) {
    RoundTrip<Ours>(s, "big");
    // Counts only the answer's bytes, not the request or the scripts around it.
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(g_bigAnswer.size()));
}
void BM_Megabyte_Peer(benchmark::State& s) {
    RoundTrip<Peer>(s, "big");
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(g_bigAnswer.size()));
}

BENCHMARK(BM_Small_Ours)->Name("roundtrip/ours/small")->UseManualTime()->Iterations(2000);
BENCHMARK(BM_Small_Peer)->Name("roundtrip/peer/small")->UseManualTime()->Iterations(2000);
// 40 trips already carry about 40 MB of answers per side. The fixed count also decides which
// samples the percentiles pick.
BENCHMARK(BM_Megabyte_Ours)->Name("roundtrip/ours/1MB")->UseManualTime()->Iterations(40);
BENCHMARK(BM_Megabyte_Peer)->Name("roundtrip/peer/1MB")->UseManualTime()->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    // xvfb-run sets DISPLAY for the program it starts, so the second run passes this test. The
    // original arguments follow, argv[0] first as the command to run, and benchmark flags survive
    // because they have not been parsed yet.
    if (getenv("DISPLAY") == nullptr) {
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"), const_cast<char*>("-nolisten tcp")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        // Reached only when xvfb-run could not be started, as a successful execvp does not return.
        return 1;
    }
    // The final 0 keeps a value the user has already set. Both variables are set before the UI
    // loop starts.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    if (!ZUiLoopInit()) return 1;
    // About 1 MB of JSON: a string with escapes and non-ASCII text.
    g_bigAnswer = "{\"s\":\"";
    // Whole pieces of 25 bytes are appended, so no escape or multi-byte character is cut. After 6
    // opening bytes, 40,000 pieces give 1,000,006 bytes, and the closing pair makes 1,000,008.
    while (g_bigAnswer.size() < 1000000)
        g_bigAnswer += "line \\\"quoted\\\"\\n \xE4\xB8\xAD\xE6\x96\x87 ";
    g_bigAnswer += "\"}";
    benchmark::Initialize(&argc, argv);
    ZRatioReporter reporter("/ours", "/peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The median round trips, in the same table: peer p50 / our p50.
    for (const char* method : {"echo", "big"}) {
        auto ours = g_p50.find(std::string(method) + "/ours");
        auto peer = g_p50.find(std::string(method) + "/peer");
        // A case left out by a benchmark filter has no entry, and its row is skipped. A ratio
        // under 1 means our side is slower: 0.4 ms for the peer against 0.5 ms for ours prints
        // 0.80.
        if (ours != g_p50.end() && peer != g_p50.end() && ours->second > 0)
            printf("%-48s %.2f\n",
                   (std::string("roundtrip/ours/") + (method[0] == 'e' ? "small" : "1MB") + "/p50")
                       .c_str(),
                   peer->second / ours->second);
    }
    return 0;
}
