/*
 * Carries out the steps a UI loop repeats around one page: waiting for events, fitting the view to
 * the window, loading the page once and capturing it. The caller keeps the navigation state and
 * the last size and passes them in on each turn, while the capture keeps its path and quit flag in
 * one static record until its callback runs. Quit signals must be installed before the pump can
 * report them.
 */
#include "ZWebShellWin.h"

#include "ZLog.h"
#include "ZSysClock.h"
#include "ZUiLoop.h"
#include "ZWebShellSignals.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

// There is one record for the process, so a second capture started before the first has ended
// replaces its path and flag. The flag belongs to the caller and must outlive the capture.
struct ShotState {
    ZString path;
    bool* quitFlag = nullptr;
};

ShotState& Shot() {
    static ShotState state;
    return state;
}

constexpr char kDefaultNotFound[] =
    "<body style='font:14px sans-serif;padding:40px'>web/index.html not found</body>";

// "%", "?" and "#" are not in the set, so a file name that contains them cannot start an escape, a
// query or a fragment.
bool KeptInUrl(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '_' || c == '~';
}

} // namespace

bool ZWebShellPumpMessages(int32_t maxWaitMs) {
    ZUiLoopWait(maxWaitMs);
    return ZWebShellTakeQuitSignal();
}

void ZWebShellWatchQuitSignals() {
    ZWebShellInstallQuitSignals();
}

void ZWebShellRequestQuit() {
    ZWebShellRaiseQuitSignal();
}

void ZWebShellFitView(ZWindow* window, ZWebView* view, int32_t* lastWidth, int32_t* lastHeight) {
    if (window == nullptr || view == nullptr || lastWidth == nullptr || lastHeight == nullptr)
        return;
    int32_t width = 0, height = 0;
    window->GetClientSize(&width, &height);
    // A client area without size leaves both the view and the remembered size alone, so the next
    // real size is still compared with the last one applied.
    if (width <= 0 || height <= 0 || (width == *lastWidth && height == *lastHeight)) return;
    *lastWidth = width;
    *lastHeight = height;
    view->SetBounds(0, 0, width, height);
}

bool ZWebShellNavigateOnce(ZWebView* view, bool ready, ZWebShellNavState* state,
                           const char* pagePath, const char* notFoundHtml) {
    if (view == nullptr || !ready || state == nullptr || state->navigated) return false;
    // Set for the not-found page as well, so later turns do nothing until ZWebShellRestartPage
    // clears it.
    state->navigated = true;
    if (pagePath == nullptr || pagePath[0] == 0) {
        view->NavigateToString(notFoundHtml != nullptr ? notFoundHtml : kDefaultNotFound);
        return true;
    }
    ZString url = ZWebShellFileUrl(pagePath);
    ZString query;
    ZString::Format(query, "?v=%llu", (unsigned long long)ZSysMonotonicMs());
    url.Append(query);
    // Starts with "&" because the "?v=" part is already in the URL.
    if (state->restarted) url.AppendCString("&restarted=1");
    view->Navigate(url.CStr());
    return true;
}

void ZWebShellRestartPage(ZWebShellNavState* state) {
    if (state == nullptr) return;
    state->navigated = false;
    state->restarted = true;
}

void ZWebShellCaptureShot(ZWebView* view, const char* path, bool* quitFlag) {
    ShotState& s = Shot();
    s.quitFlag = quitFlag;
    s.path = ZString::FromCString(path != nullptr ? path : "");
    // The path and flag are stored before this call because ZWebShellShotDone reads them. If the
    // capture does not start, the flag is set below, or a loop waiting for it would not end.
    if (view != nullptr && view->CapturePreview(s.path.CStr(), ZWebShellShotDone, nullptr)) return;
    ZLOG(1, "ZPrintf", "shot: capture not started (%s)\n", s.path.CStr());
    if (s.quitFlag != nullptr) *s.quitFlag = true;
}

void ZWebShellShotDone(bool ok, void*) {
    ShotState& s = Shot();
    ZLOG(1, "ZPrintf", "shot: %s (%s)\n", s.path.CStr(), ok ? "ok" : "failed");
    if (s.quitFlag != nullptr) *s.quitFlag = true;
}

// A path without a leading slash gets one, so "C:\a b" becomes "/C:/a%20b" after the scheme.
ZString ZWebShellFileUrl(const char* path) {
    static const char kHex[] = "0123456789ABCDEF";
    ZString url = ZString::FromCString("file://");
    if (path == nullptr) path = "";
    if (path[0] != '/' && path[0] != '\\') url.AppendChar('/');
    for (const char* p = path; *p != 0; ++p) {
        // Unsigned, so that bytes above 127 index the digit table correctly: 0xE9 gives 14 and 9,
        // hence "%E9".
        unsigned char c = (unsigned char)*p;
        if (c == '\\') c = '/';
        if (KeptInUrl(c)) {
            url.AppendChar(char(c));
            continue;
        }
        char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
        url.AppendData(escaped, 3);
    }
    return url;
}
