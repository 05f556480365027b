// The web view on WebKitGTK. The bridge's message handler exists only in
// an isolated script world; navigations go through the view's policy;
// other threads reach the UI thread through a queue that a GLib source
// drains after a context wake-up.
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstring>

#include "ZFileSystem.h"
#include "ZLog.h"
#include "ZMutex.h"
#include "ZWebBackend.h"
#include "ZWebDataFolder.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

// The message handler and the relay script must be registered under this same world name: in
// another world the relay would not find the handler.
constexpr const char* kWorld = "zorva-bridge";

// A node of the cross-thread queue: PostToUiThread allocates it, RunTasks deletes it after its
// task has run. Whatever arg points to is not freed here.
struct Task {
    ZWebUiTask task;
    void* arg;
    Task* next;
};

class ZWebKitBackend;

// GLib allocates sizeof(TaskSource) bytes and hands back a GSource pointer, which the callbacks
// cast to this type. The GSource must therefore stay the first member.
struct TaskSource {
    GSource source;
    ZWebKitBackend* backend;
};

// One snapshot in flight. It is linked into its owner's list until the result arrives, but
// OnSnapshot alone frees it, so it may outlive the backend that asked for it. It holds its own
// reference to the cancellable.
struct Capture {
    ZWebKitBackend* owner; // alive while the capture is not cancelled
    int32_t generation;
    GCancellable* cancel;
    ZString path;
    ZWebCaptureDone done;
    void* user;
    Capture* next;
};

// Finding bwrap is not enough, since a system may forbid the namespaces it needs. So it is run
// once around the command "true", and only a zero exit status counts. The call blocks until that
// child has ended.
bool SandboxWorks() {
    gchar* bwrap = g_find_program_in_path("bwrap");
    if (bwrap == nullptr) return false;
    const gchar* argv[] = {bwrap,           "--ro-bind",         "/",    "/",
                           "--unshare-all", "--die-with-parent", "true", nullptr};
    gint status = -1;
    const GSpawnFlags flags = GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    gboolean ran = g_spawn_sync(nullptr, (gchar**)argv, nullptr, flags, nullptr, nullptr, nullptr,
                                nullptr, &status, nullptr);
    g_free(bwrap);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// The program's scheme serves nothing: it is only the base of inline pages.
void ServeNothing(WebKitURISchemeRequest* request, gpointer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// The page's receiver gets each envelope as a string argument: the engine
// copies it across without lexing it, where a script literal would be
// escaped, inflated and parsed as source before JSON.parse reads it again.
constexpr const char* kEnvelopeBody = "window.__zorvaRecv(JSON.parse(e))";

// Start builds the view and attaches the task source, a later idle call sets m_ready, and Close
// undoes it all, after which Start may be called again. The members belong to the UI thread; only
// the task queue is shared, under m_taskLock. PostToUiThread reads m_taskLockReady without the
// lock, so Start has to be finished before another thread posts.
class ZWebKitBackend : public ZWebBackend {
public:
    // Close still takes the task lock, so the lock can be destroyed only after it.
    ~ZWebKitBackend() override {
        Close();
        if (m_taskLockReady) m_taskLock.Destroy();
    }

    void SetCallbacks(const ZWebBackendCallbacks& callbacks) override { m_callbacks = callbacks; }
    bool Start(ZWindow* parent, const char* dataFolder, const ZWebInitScripts& scripts) override;
    void Close() override;
    // MakeView reads the flag while it builds the settings, so a change made after Start has no
    // effect on the current view.
    void SetDevTools(bool on) override { m_devTools = on; }
    void SetBounds(int32_t, int32_t, int32_t, int32_t) override {} // the view fills the window
    void Navigate(const char* url) override {
        if (Live()) webkit_web_view_load_uri(m_view, url);
    }
    void NavigateToString(const char* html) override {
        if (Live()) webkit_web_view_load_html(m_view, html, "zorva:///");
    }
    // Nothing waits for the script: its result and its errors are dropped. Before the ready step,
    // or once the view is gone, the script itself is dropped.
    void ExecuteScript(const char* script) override {
        if (m_ready && Live()) {
            webkit_web_view_evaluate_javascript(m_view, script, -1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
        }
    }
    void PostEnvelope(const char* envelope, int32_t length) override;
    bool CapturePreview(const char* path, ZWebCaptureDone done, void* user) override;
    bool PostToUiThread(ZWebUiTask task, void* arg) override;
    void LastError(ZString& out) override { out = m_error; }

    // The atomic count lets the source callbacks look at the queue on each loop turn without
    // taking the lock.
    bool HasTasks() const { return m_taskCount.load() > 0; }
    int32_t Generation() const { return m_generation; }
    void RunTasks();
    // Unlinks without freeing. Walking the links rather than the nodes lets the head be removed
    // like any other entry; a capture that is not in the list changes nothing.
    void ForgetCapture(Capture* capture) {
        for (Capture** at = &m_captures; *at != nullptr; at = &(*at)->next) {
            if (*at == capture) {
                *at = capture->next;
                return;
            }
        }
    }

private:
    // A non-null m_view is not enough: our reference keeps the object after its window has
    // destroyed the widget, and such a view must not be asked to load or run anything.
    bool Live() const { return m_view != nullptr && !m_viewGone; }
    static void OnViewDestroyed(GtkWidget*, gpointer self) {
        static_cast<ZWebKitBackend*>(self)->m_viewGone = true;
    }
    bool Fail(const char* text) {
        m_error = ZString::FromCString(text);
        return false;
    }
    WebKitWebContext* MakeContext(const char* dataFolder);
    WebKitUserContentManager* MakeContent(const ZWebInitScripts& scripts);
    void MakeView(WebKitWebContext* context, WebKitUserContentManager* content);
    void AttachTaskSource();

    static gboolean OnReady(gpointer self);
    static void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, gpointer self);
    // Returning null tells WebKit that no new view was made, so a page's request for a window
    // opens nothing.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr;
    }
    // TRUE marks the menu as handled, which keeps WebKit's own from showing.
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
        return TRUE;
    }
    static void OnLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void OnProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer self);
    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
    static void OnSnapshot(GObject* view, GAsyncResult* result, gpointer data);

    ZWebBackendCallbacks m_callbacks;
    ZWindow* m_parent = nullptr;
    WebKitWebView* m_view = nullptr;
    bool m_viewGone = false; // destroyed with its window; our reference stays
    ZString m_error;
    bool m_devTools = false;
    bool m_ready = false;
    // Every start and close moves it on: late completions of an older
    // generation do nothing.
    int32_t m_generation = 0;
    // The id of the pending OnReady call, 0 when there is none. Close needs it to stop a call that
    // has not run yet.
    guint m_readyIdle = 0;
    Capture* m_captures = nullptr;

    ZMutex m_taskLock{};
    // Stays true after Close, so a restart does not initialise the lock twice and a late
    // PostToUiThread can still take it and be refused.
    bool m_taskLockReady = false;
    // Guarded by m_taskLock. It is false only between the end of AttachTaskSource and the next
    // Close, the time in which posts are accepted.
    bool m_closing = true;
    Task* m_taskHead = nullptr;
    Task* m_taskTail = nullptr;
    // Written with m_taskLock held, together with the list, but read without it by HasTasks.
    std::atomic<int32_t> m_taskCount{0};
    GSource* m_taskSource = nullptr;
};

// A timeout of -1 sets no deadline: the loop may sleep until something wakes it. Returning true
// makes the source ready without waiting for the poll.
gboolean TaskPrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return reinterpret_cast<TaskSource*>(source)->backend->HasTasks();
}

// Asked again after the poll, because a task may have been posted while the loop slept. The source
// has no file descriptor, so the count is its only sign of work.
gboolean TaskCheck(GSource* source) {
    return reinterpret_cast<TaskSource*>(source)->backend->HasTasks();
}

gboolean TaskDispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<TaskSource*>(source)->backend->RunTasks();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kTaskFuncs = {TaskPrepare, TaskCheck, TaskDispatch, nullptr, nullptr, nullptr};

// Returns null when no usable folder is found, which makes Start fail. With an empty dataFolder
// the process's locked folder is used; that one comes back empty when it could not be locked. A
// folder "/a/b" gets its cache in "/a/b/cache".
WebKitWebContext* ZWebKitBackend::MakeContext(const char* dataFolder) {
    ZString folder = ZString::FromCString(dataFolder);
    if (folder.Length() == 0) ZWebDataFolder(folder);
    if (folder.Length() == 0 || !ZFileSystem::MakeDirs(folder.CStr())) return nullptr;
    ZString cache = folder + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder.CStr(), "base-cache-directory", cache.CStr(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The sandbox setting must be in place before the context launches its first web process, so
    // it is decided here, before a view exists.
    if (SandboxWorks()) webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "zorva", ServeNothing, nullptr, nullptr);
    return context;
}

// Builds both halves of the bridge: the relay script runs beside the message handler in the
// isolated world, the page script in the page's own world. Both run in the top frame only and at
// document start, ahead of the page's own scripts.
WebKitUserContentManager* ZWebKitBackend::MakeContent(const ZWebInitScripts& scripts) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The signal's detail after "::" must equal the handler name registered below. Connecting
    // first means no message can arrive between the two calls without a receiver.
    g_signal_connect(content, "script-message-received::zorva", G_CALLBACK(OnMessage), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content, "zorva", kWorld);
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        scripts.relay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    WebKitUserScript* page =
        webkit_user_script_new(scripts.page, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_content_manager_add_script(content, page);
    webkit_user_script_unref(relay);
    webkit_user_script_unref(page);
    return content;
}

void ZWebKitBackend::MakeView(WebKitWebContext* context, WebKitUserContentManager* content) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, m_devTools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The page's JavaScript modules load in CORS mode, which a file: page
    // passes only with file access; the page's own policy keeps its
    // connections ('connect-src' none) and the message frame has no
    // scripts at all.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // The context and the content manager can be given to a view only at construction, hence
    // g_object_new with properties instead of setters afterwards.
    GtkWidget* widget =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    // Our own reference: the view stays a valid object even when its window
    // is destroyed first.
    m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    m_viewGone = false;
    g_signal_connect(widget, "destroy", G_CALLBACK(OnViewDestroyed), this);
    g_signal_connect(widget, "decide-policy", G_CALLBACK(OnPolicy), this);
    g_signal_connect(widget, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(widget, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoad), this);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(OnProcessGone), this);
    // Press and release share one handler that passes them to the window, which can start a move
    // or resize drag only from a button press it has seen.
    g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButton), this);
    GtkWidget* window = static_cast<GtkWidget*>(m_parent->Native());
    gtk_container_add(GTK_CONTAINER(window), widget);
    gtk_widget_show(widget);
    // Realizing creates the view's native window now, without waiting for the parent to be shown.
    gtk_widget_realize(widget);
}

// Attaches the source to the default main context. g_source_new gives us one reference and the
// attach adds the context's own, so Close has both to destroy and to unref. m_closing is cleared
// last, so no post is accepted before there is a source to drain it.
void ZWebKitBackend::AttachTaskSource() {
    if (!m_taskLockReady) {
        m_taskLock.Init();
        m_taskLockReady = true;
    }
    GSource* source = g_source_new(&kTaskFuncs, sizeof(TaskSource));
    reinterpret_cast<TaskSource*>(source)->backend = this;
    g_source_attach(source, nullptr);
    ZMutexLock hold(&m_taskLock);
    m_taskSource = source;
    m_closing = false;
}

// True means started, not ready: the ready callback follows from the main loop. A second call
// while a view exists returns false and leaves that view alone. After a failed MakeContext there
// is no view yet, so Start can be tried again.
bool ZWebKitBackend::Start(ZWindow* parent, const char* dataFolder,
                           const ZWebInitScripts& scripts) {
    if (parent == nullptr || parent->Native() == nullptr) return Fail("null parent window");
    if (m_view != nullptr) return false;
    m_parent = parent;
    ++m_generation;
    WebKitWebContext* context = MakeContext(dataFolder);
    if (context == nullptr) return Fail("web data folder not usable");
    WebKitUserContentManager* content = MakeContent(scripts);
    MakeView(context, content);
    // The view holds its own references to both objects, so ours are dropped here.
    g_object_unref(content);
    g_object_unref(context);
    AttachTaskSource();
    // Going through an idle source lets Start return to its caller before the ready callback runs.
    m_readyIdle = g_idle_add(OnReady, this);
    return true;
}

gboolean ZWebKitBackend::OnReady(gpointer self) {
    ZWebKitBackend* backend = static_cast<ZWebKitBackend*>(self);
    // The source ends with this call, so its id is cleared first: a later Close must not try to
    // remove it. m_ready is set before the callback so that the callback can already send scripts
    // and envelopes.
    backend->m_readyIdle = 0;
    backend->m_ready = true;
    if (backend->m_callbacks.ready != nullptr)
        backend->m_callbacks.ready(true, backend->m_callbacks.user);
    return G_SOURCE_REMOVE;
}

// May be called repeatedly: each step tests and resets its own state, and the destructor calls it
// once more. The order matters: posts are refused first, then accepted tasks run while the view
// still exists, and only then are the source, the idle call, the captures and the view taken down.
void ZWebKitBackend::Close() {
    ++m_generation;
    if (m_taskLockReady) {
        {
            ZMutexLock hold(&m_taskLock);
            m_closing = true;
        }
        // Tasks accepted before m_closing was set still run, here and now. None can be added
        // behind them, so the queue is empty when the source goes.
        RunTasks();
        if (m_taskSource != nullptr) {
            g_source_destroy(m_taskSource);
            g_source_unref(m_taskSource);
            m_taskSource = nullptr;
        }
    }
    if (m_readyIdle != 0) g_source_remove(m_readyIdle);
    m_readyIdle = 0;
    // OnSnapshot tests this cancel flag before it touches the owner, so a result that arrives
    // after the backend is deleted only frees its capture. The done callbacks of these captures
    // are not called.
    for (Capture* c = m_captures; c != nullptr; c = c->next)
        g_cancellable_cancel(c->cancel);
    m_captures = nullptr; // each frees itself when its completion arrives
    if (m_view != nullptr) {
        // Disconnecting comes before the destroy below, so tearing the view down does not call
        // back into this object.
        g_signal_handlers_disconnect_by_data(m_view, this);
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
        g_signal_handlers_disconnect_by_data(content, this);
        // A view that went down with its window must not be destroyed a second time; then only our
        // reference is left to drop.
        if (!m_viewGone) gtk_widget_destroy(GTK_WIDGET(m_view));
        g_object_unref(m_view);
        m_view = nullptr;
    }
    m_ready = false;
}

// Envelopes sent before the ready step or after the view is gone are dropped, not queued. When
// LiteralEnvelopeScript can produce a script, that is evaluated directly; otherwise the text
// travels as the argument of an async function call.
void ZWebKitBackend::PostEnvelope(const char* envelope, int32_t length) {
    if (!m_ready || !Live()) return;
    ZString script;
    if (ZWebView::LiteralEnvelopeScript(script, envelope, length)) {
        webkit_web_view_evaluate_javascript(m_view, script.CStr(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return;
    }
    // The text is valid UTF-8 without NUL already: a trusted string variant
    // skips GLib's second validation pass.
    char* copy = static_cast<char*>(g_malloc(gsize(length) + 1));
    memcpy(copy, envelope, size_t(length));
    copy[length] = 0;
    GBytes* bytes = g_bytes_new_take(copy, gsize(length) + 1);
    GVariant* text = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
    g_bytes_unref(bytes);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    // The key "e" is the name under which kEnvelopeBody reads the text. The builder takes over the
    // floating variant, so text needs no unref of its own.
    g_variant_builder_add(&args, "{sv}", "e", text);
    // Our own reference, whether or not the engine sinks the floating one.
    GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
    webkit_web_view_call_async_javascript_function(m_view, kEnvelopeBody, -1, arguments, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
    g_variant_unref(arguments);
}

// False means the task will not run and arg stays with the caller. True means it will run once on
// the UI thread, from the task source or, at the latest, from Close.
bool ZWebKitBackend::PostToUiThread(ZWebUiTask task, void* arg) {
    if (!m_taskLockReady || task == nullptr) return false;
    {
        ZMutexLock hold(&m_taskLock);
        if (m_closing) return false;
        Task* node = new Task{task, arg, nullptr};
        if (m_taskTail != nullptr)
            m_taskTail->next = node;
        else
            m_taskHead = node;
        m_taskTail = node;
        m_taskCount.fetch_add(1);
    }
    // The loop may be asleep without a timeout, and a new node alone does not end its poll.
    g_main_context_wakeup(nullptr);
    return true;
}

// Detaches the whole list under the lock and runs it without the lock, so a task may itself post
// without blocking on it. The outer loop repeats until the queue is found empty: with A and B
// queued and A posting C, the first pass runs A and B, the second runs C. Posting order is kept.
void ZWebKitBackend::RunTasks() {
    for (;;) {
        Task* list;
        {
            ZMutexLock hold(&m_taskLock);
            list = m_taskHead;
            m_taskHead = m_taskTail = nullptr;
            m_taskCount.store(0);
        }
        if (list == nullptr) return;
        while (list != nullptr) {
            Task* next = list->next;
            list->task(list->arg);
            delete list;
            list = next;
        }
    }
}

// Messages that are not strings are ignored. The text is freed right after the callback, which
// must copy what it wants to keep.
void ZWebKitBackend::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer self) {
    ZWebKitBackend* backend = static_cast<ZWebKitBackend*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (backend->m_callbacks.message == nullptr || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    backend->m_callbacks.message(text, backend->m_callbacks.user);
    g_free(text);
}

// FALSE leaves a response to WebKit's default handling; TRUE says that the decision was made here.
// New windows are refused without asking. For a navigation, a callback result of true means
// cancel, and without a callback it goes ahead.
gboolean ZWebKitBackend::OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    ZWebKitBackend* backend = static_cast<ZWebKitBackend*>(self);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool cancel = backend->m_callbacks.navigation != nullptr &&
                  backend->m_callbacks.navigation(uri, backend->m_callbacks.user);
    if (cancel)
        webkit_policy_decision_ignore(decision);
    else
        webkit_policy_decision_use(decision);
    return TRUE;
}

// The address is reported at commit, when redirects are over and it is the one really shown.
// WebKit also sends the finished event after a failed load, so the loaded callback does not prove
// success.
void ZWebKitBackend::OnLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    ZWebKitBackend* backend = static_cast<ZWebKitBackend*>(self);
    const ZWebBackendCallbacks& callbacks = backend->m_callbacks;
    if (event == WEBKIT_LOAD_FINISHED && callbacks.loaded != nullptr)
        callbacks.loaded(callbacks.user);
    if (event != WEBKIT_LOAD_COMMITTED || callbacks.committed == nullptr) return;
    const char* uri = webkit_web_view_get_uri(view);
    callbacks.committed(uri != nullptr ? uri : "", callbacks.user);
}

void ZWebKitBackend::OnProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                   gpointer self) {
    ZLOG(ZLog::kWarning, "web", "the page's web process ended (%s)",
         reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
         : reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                                                            : "ended");
    const ZWebBackendCallbacks& callbacks = static_cast<ZWebKitBackend*>(self)->m_callbacks;
    if (callbacks.processGone != nullptr) callbacks.processGone(callbacks.user);
}

gboolean ZWebKitBackend::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
    ZWebKitBackend* backend = static_cast<ZWebKitBackend*>(self);
    bool down = event->type == GDK_BUTTON_PRESS;
    // GTK reports a double click as an extra event type on top of the plain presses; it is skipped
    // so that each press is noted once.
    if (down || event->type == GDK_BUTTON_RELEASE) {
        backend->m_parent->NotePointerButton(int32_t(event->button), down, event->x_root,
                                             event->y_root, event->time);
    }
    // FALSE lets the event go on to the page, which needs its clicks.
    return FALSE;
}

// On false, done is not called. On true it is called once, later, with the outcome of writing the
// PNG, unless Close comes first: then it is not called at all.
bool ZWebKitBackend::CapturePreview(const char* path, ZWebCaptureDone done, void* user) {
    if (!Live() || path == nullptr || path[0] == 0) return false;
    Capture* capture =
        new Capture{this, m_generation, g_cancellable_new(), ZString::FromCString(path),
                    done, user,         m_captures};
    m_captures = capture;
    webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, capture->cancel, OnSnapshot,
                                 capture);
    return true;
}

// The cancel test must come before the generation test, since the owner may already be deleted
// once the capture is cancelled. The surface, the cancellable and the capture are released on
// either path.
void ZWebKitBackend::OnSnapshot(GObject* view, GAsyncResult* result, gpointer data) {
    Capture* capture = static_cast<Capture*>(data);
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!g_cancellable_is_cancelled(capture->cancel) &&
        capture->generation == capture->owner->Generation()) {
        bool ok = surface != nullptr &&
                  cairo_surface_write_to_png(surface, capture->path.CStr()) == CAIRO_STATUS_SUCCESS;
        // Unlinked before the callback, so a Close made from inside it does not find this capture.
        // After the callback only the capture itself is used, not its owner.
        capture->owner->ForgetCapture(capture);
        if (capture->done != nullptr) capture->done(ok, capture->user);
    }
    if (surface != nullptr) cairo_surface_destroy(surface);
    g_object_unref(capture->cancel);
    delete capture;
}

} // namespace

ZWebBackend* ZWebBackend::CreatePlatform() {
    return new ZWebKitBackend();
}

// WebKitGTK runs pages and network access in helper processes of their own, so both programs must
// be present and executable. The directory macro has to be a string literal, as it is joined to
// the names at compile time.
bool ZWebBackend::IsRuntimeAvailable() {
    return g_file_test(ZORVA_WEBKIT_EXEC_DIR "/WebKitWebProcess", G_FILE_TEST_IS_EXECUTABLE) &&
           g_file_test(ZORVA_WEBKIT_EXEC_DIR "/WebKitNetworkProcess", G_FILE_TEST_IS_EXECUTABLE);
}
