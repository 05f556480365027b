// ZWebView: life, command table, navigation and the backend's callbacks.
#include "ZWebView.h"

#include "ZLog.h"
#include "ZPath.h"
#include "ZThread.h"
#include "ZWebViewWake.h"

// Ties a backend, which the view owns, to the program's command handlers and keeps the page's
// trust and load state. The backend reports through static callbacks that get the view as user
// data; posted messages go on to DispatchMessage, while commits decide whether the page is
// trusted. Create or CreateWithBackend comes first, then AttachWebView2 on the thread that will
// serve as the UI thread, and Destroy last. Until AttachWebView2 runs, the constructing thread
// counts as the UI thread.
ZWebView::ZWebView(ZWebBackend* backend) : m_backend(backend), m_uiThread(ZThread::CurrentId()) {
    m_queueLock.Init();
    m_wake = ZWebViewWake::Create(this);
    ZString exeDir;
    ZPath::ExeDir(exeDir);
    m_webFolder = exeDir + "web/";
    ZWebBackendCallbacks callbacks;
    callbacks.message = OnBackendMessage;
    callbacks.ready = OnBackendReady;
    callbacks.navigation = OnBackendNavigation;
    callbacks.committed = OnBackendCommitted;
    callbacks.loaded = OnBackendLoaded;
    callbacks.processGone = OnBackendProcessGone;
    callbacks.user = this;
    m_backend->SetCallbacks(callbacks);
}

ZWebView::~ZWebView() {
    // Queued nodes go while m_queueLock still exists. The wake object may outlive the view through
    // a wake-up still in flight, so the view is cleared from it before this reference is dropped.
    ClearScriptQueue();
    m_wake->ClearView();
    m_wake->Release();
    m_queueLock.Destroy();
    delete m_backend;
}

ZWebView* ZWebView::Create() {
    ZWebBackend* backend = ZWebBackend::CreatePlatform();
    return backend != nullptr ? new ZWebView(backend) : nullptr;
}

ZWebView* ZWebView::CreateWithBackend(ZWebBackend* backend) {
    return backend != nullptr ? new ZWebView(backend) : nullptr;
}

// Replies are detached before anything is freed, since another thread may be inside PostToPage on
// this view.
void ZWebView::Destroy(ZWebView* view) {
    if (view == nullptr) return;
    ZWebReply::DetachReplies(view);
    view->DetachBackend();
    delete view;
}

bool ZWebView::IsRuntimeAvailable() {
    return ZWebBackend::IsRuntimeAvailable();
}

bool ZWebView::AttachWebView2(ZWindow* window) {
    // Recorded before Start, because Send compares against it to choose between running a script
    // and queueing it.
    m_uiThread = ZThread::CurrentId();
    if (window == nullptr) {
        m_lastError = ZString::FromCString("null host window");
        return false;
    }
    if (m_backend->Start(window, nullptr, ZWebInitScripts{RelayScript(), PageScript()}))
        return true;
    m_backend->LastError(m_lastError);
    return false;
}

// Answers are cut off first, so that no reply refills the queue after it is cleared; clearing the
// wake's view turns a wake-up still in flight into a no-op. The backend closes last.
void ZWebView::DetachBackend() {
    ZWebReply::DetachReplies(this);
    m_wake->ClearView();
    ClearScriptQueue();
    m_backend->Close();
}

void ZWebView::SetWebFolder(const char* folder) {
    m_webFolder = ZString::FromCString(folder);
}

void ZWebView::SetReadyCallback(ZWebReadyCallback callback, void* user) {
    m_readyCallback = callback;
    m_readyUser = user;
}

void ZWebView::SetProcessGoneCallback(ZWebGoneCallback callback, void* user) {
    m_goneCallback = callback;
    m_goneUser = user;
}

void ZWebView::SetDevTools(bool on) {
    m_backend->SetDevTools(on);
}

void ZWebView::LastError(ZString& out) const {
    out = m_lastError;
}

void ZWebView::Bind(const char* name, ZWebHandler handler, void* user) {
    if (name == nullptr || handler == nullptr) return;
    ZString key = ZString::FromCString(name);
    for (int32_t i = 0; i < m_methodCount; ++i) {
        if (m_methods[i].name.Equals(key)) {
            m_methods[i].handler = handler;
            m_methods[i].user = user;
            return;
        }
    }
    // A full table ignores the new name without a word: with 256 commands bound, the next new one
    // is not added, though existing names can still be rebound above.
    if (m_methodCount == kMaxMethods) return;
    m_methods[m_methodCount++] = Method{key, handler, user};
}

const ZWebView::Method* ZWebView::FindMethod(const ZString& name) const {
    for (int32_t i = 0; i < m_methodCount; ++i) {
        if (m_methods[i].name.Equals(name)) return &m_methods[i];
    }
    return nullptr;
}

void ZWebView::Navigate(const char* url) {
    if (url == nullptr) return;
    // Trust follows the requested URL at once, before the engine reports anything;
    // OnBackendCommitted sets it again from the document that really arrives.
    m_trusted = IsTrustedOrigin(url, m_webFolder.CStr());
    m_backend->Navigate(url);
}

void ZWebView::NavigateToString(const char* html) {
    m_trusted = true;
    m_backend->NavigateToString(html != nullptr ? html : "");
}

void ZWebView::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Scripts waiting from other threads run before the engine gets the new bounds.
    if (OnUiThread()) DrainScriptQueue();
    m_backend->SetBounds(x, y, width, height);
}

bool ZWebView::CapturePreview(const char* path, ZWebCaptureDone done, void* user) {
    return path != nullptr && path[0] != 0 && m_backend->CapturePreview(path, done, user);
}

bool ZWebView::OnUiThread() const {
    return ZThread::CurrentId() == m_uiThread;
}

void ZWebView::OnBackendMessage(const char* text, void* user) {
    static_cast<ZWebView*>(user)->DispatchMessage(text);
}

void ZWebView::OnBackendReady(bool ok, void* user) {
    ZWebView* view = static_cast<ZWebView*>(user);
    // Set before the callback, so that the callback can already read the reason through LastError.
    if (!ok) view->m_lastError = ZString::FromCString("web backend failed to start");
    if (view->m_readyCallback != nullptr) view->m_readyCallback(ok, view->m_readyUser);
}

bool ZWebView::OnBackendNavigation(const char* uri, void* user) {
    ZWebView* view = static_cast<ZWebView*>(user);
    bool allowed = IsAllowedNavigation(uri, view->m_webFolder.CStr());
    if (!allowed)
        ZLOG(ZLog::kWarning, "web", "navigation refused: %.200s", uri != nullptr ? uri : "");
    // The backend expects the opposite sense: true means refuse the navigation.
    return !allowed;
}

// The engine cannot tell which frame a navigation is for, so trust
// follows the main frame's document once it is committed.
void ZWebView::OnBackendCommitted(const char* uri, void* user) {
    ZWebView* view = static_cast<ZWebView*>(user);
    view->m_trusted = IsTrustedOrigin(uri, view->m_webFolder.CStr());
    // Each committed document may log one refused message again; without this reset, only the
    // first untrusted page would show in the log.
    view->m_refusalLogged = false;
    view->m_loaded = false;
}

void ZWebView::OnBackendLoaded(void* user) {
    static_cast<ZWebView*>(user)->m_loaded = true;
}

void ZWebView::OnBackendProcessGone(void* user) {
    ZWebView* view = static_cast<ZWebView*>(user);
    // Detaching comes before clearing, or a late answer from another thread could be queued for
    // the next page. The view and its wake stay in use, so requests from a reloaded page get
    // working tokens. The callback runs last, once the old page's state is gone.
    ZWebReply::DetachReplies(view);
    view->ClearScriptQueue();
    view->m_loaded = false;
    if (view->m_goneCallback != nullptr) view->m_goneCallback(view->m_goneUser);
}
