// The web shell's main-loop glue: the steps main's loop repeats on the UI
// thread (pump the window system, keep the view on the client area,
// navigate once, capture the screenshot) and the file: URL of the page.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZWindow;
class ZWebView;

struct ZWebShellNavState {
    bool navigated = false;
    // The next navigation loads the page again after its process ended;
    // its URL carries "&restarted=1" so that the page can tell its user.
    bool restarted = false;
};

// Waits up to maxWaitMs on the window system's sources and runs what is
// ready. True when a quit request (SIGTERM, SIGINT) arrived since the last
// call; the request is consumed.
bool ZWebShellPumpMessages(int32_t maxWaitMs);
// From now on SIGTERM and SIGINT become quit requests seen by the pump; a
// file dialog open at the time ends as cancelled.
void ZWebShellWatchQuitSignals();
// Raises a quit request as a signal would (tests, other threads).
void ZWebShellRequestQuit();

// Sets the view's bounds to the client area when its size changed.
void ZWebShellFitView(ZWindow* window, ZWebView* view, int32_t* lastWidth, int32_t* lastHeight);

// The first navigation, once the view is ready: the page's file: URL with
// "?v=" and the monotonic milliseconds, or with an empty page path the
// not-found HTML (a default when null). True when it navigated now.
// ZWebShellRestartPage makes it navigate once more.
bool ZWebShellNavigateOnce(ZWebView* view, bool ready, ZWebShellNavState* state,
                           const char* pagePath, const char* notFoundHtml);

// After the page's process ended: the page is loaded again by the next
// ZWebShellNavigateOnce, marked as restarted.
void ZWebShellRestartPage(ZWebShellNavState* state);

// Starts the capture of the page to a PNG file; when it ends, or cannot
// start, *quitFlag is set.
void ZWebShellCaptureShot(ZWebView* view, const char* path, bool* quitFlag);
void ZWebShellShotDone(bool ok, void* user);

// "file://" + the absolute path ("\" becomes "/"), every byte outside
// A-Z a-z 0-9 - . / : _ ~ percent-encoded with upper-case digits.
ZString ZWebShellFileUrl(const char* path);
