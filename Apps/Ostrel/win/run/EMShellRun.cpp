/*
 * EMShellMain brings the program up, StartWindow builds the window and its web view, RunLoop
 * repeats Turn until the quit flag is set or the window dies, and Finish takes everything down.
 * The steps share the one EMShell() state: callbacks and window events set its flags, and Turn
 * acts on them. Steps that can fail go through EMShellPlatform, and a failed one leaves with an
 * exit code instead of entering the loop.
 */
#include "EMShellRun.h"

#include "EMBridge.h"
#include "EMDesktopHost.h"
#include "EMDesktopSettings.h"
#include "EMJobLaunch.h"
#include "EMPageRecovery.h"
#include "EMSelfTest.h"
#include "EMShellStart.h"
#include "EMShellState.h"
#include "EMUpdateCheck.h"
#include "RZCrash.h"
#include "ZFile.h"
#include "ZI18n.h"
#include "ZLog.h"
#include "ZPath.h"
#include "ZRuntime.h"
#include "ZSysClock.h"
#include "ZTheme.h"
#include "ZThread.h"
#include "ZUiLoop.h"
#include "ZWebShellWin.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

// The page lays itself out down to 640x480, so the window fits a small
// screen with its caption buttons in reach.
constexpr int32_t kWidth = 1320, kHeight = 840, kMinWidth = 640, kMinHeight = 480;
constexpr uint64_t kShotDelayMs = 2500, kShowFallbackMs = 4000;
// A page that never says it is ready is captured as it stands by then.
constexpr uint64_t kShotLimitMs = 20000;
// The window's own background before the page paints: the page's, light
// (the light theme's) or dark (the dark theme's palette slot 0).
constexpr int32_t kLightBackground = 0xF8FAFC;
constexpr int32_t kTurnMs = 8;
constexpr char kNotFound[] = "<h3 style='font:14px sans-serif'>web/index.html 没找到</h3>";

struct Loop {
    ZString pagePath;
    uint64_t t0 = 0;
    int32_t lastWidth = 0, lastHeight = 0;
    ZWebShellNavState nav;
    bool shotStarted = false;
};

void OnWebViewReady(bool ok, void*) {
    EMShell().webViewReady = ok;
    if (!ok) ZLOG(2, "ZTest", "ZWebView: backend failed\n");
}

void OnMainWindowResized(void*) {
    EMFitViewToWindow();
}

// Opening the file is the existence test. A missing or unreadable page gives an empty path, which
// ShotDue takes as the sign that the not-found page is up.
void PagePath(ZString& out) {
    ZString dir;
    ZPath::ExeDir(dir);
    ZPath::Join(out, dir, ZString::FromCString("web/index.html"));
    ZFile file;
    if (file.OpenRead(out.CStr()))
        file.Close();
    else
        out.Clear();
}

void DrainWindowEvents(ZWindow* window) {
    ZWindowEvent event;
    while (window->PollEvent(event)) {
        if (event.values[0] == kZWindowClose) EMShell().quit = true;
    }
}

// The shot shows the page as its user sees it: taken once the page says
// it is ready (its inbox filled), not at a delay that a busy machine
// outruns. The program's own not-found page never says so: it is taken
// once loaded.
bool ShotDue(const Loop& loop, uint64_t elapsed) {
    const EMShellState& s = EMShell();
    // Even the time limit waits for the navigation, and shotStarted keeps it to one capture.
    if (s.shotPath.Length() == 0 || !loop.nav.navigated || loop.shotStarted) return false;
    // With the page file found, 20001 ms are enough without pageReady; with an empty path the shot
    // is due from 2501 ms on, if the view has loaded.
    if (elapsed > kShotLimitMs || s.pageReady) return true;
    return loop.pagePath.Length() == 0 && elapsed > kShotDelayMs && s.webView->IsLoaded();
}

int32_t ThemeBackground() {
    if (!ZWindow::SystemPrefersDark()) return kLightBackground;
    const ZThemeColor& c = ZGetDarkPreset()->palette[0];
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The bytes are then packed as
    // 0xRRGGBB, like kLightBackground.
    auto byte = [](float v) { return int32_t(v * 255.0f + 0.5f); };
    return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

void Turn(Loop& loop) {
    EMShellState& s = EMShell();
    if (ZWebShellPumpMessages(kTurnMs)) s.quit = true;
    EMShellServeHandOff();
    DrainWindowEvents(s.mainWindow);
    ZWebShellFitView(s.mainWindow, s.webView, &loop.lastWidth, &loop.lastHeight);
    ZWebShellNavigateOnce(s.webView, s.webViewReady, &loop.nav, loop.pagePath.CStr(), kNotFound);
    // After a quit request no dialog may open: nobody would answer it.
    if (!s.quit) EMBridge::Pump(s.webView, s.webViewReady);
    uint64_t elapsed = ZSysMonotonicMs() - loop.t0;
    if (ShotDue(loop, elapsed)) {
        // Set first, so that no later turn starts a second capture. The capture gets the address
        // of the quit flag, which is static and outlives this loop.
        loop.shotStarted = true;
        ZWebShellCaptureShot(s.webView, s.shotPath.CStr(), &s.quit);
    }
    // A window still not shown after 4000 ms is shown anyway. firstShown makes this happen once,
    // so a window hidden later stays hidden.
    if (!s.firstShown && elapsed > kShowFallbackMs) {
        s.firstShown = true;
        s.mainWindow->Show();
        EMFitViewToWindow();
    }
}

void RunLoop(const ZString& pagePath) {
    Loop loop;
    loop.pagePath = pagePath;
    loop.t0 = ZSysMonotonicMs();
    EMShellState& s = EMShell();
    // The watcher holds a pointer into loop, a local; the call after the loop takes it back before
    // loop goes out of scope.
    EMWatchPageProcess(s.webView, &loop.nav);
    while (!s.quit && s.mainWindow->IsAlive())
        Turn(loop);
    EMWatchPageProcess(s.webView, nullptr);
}

// Shut-down after the loop and after a failed attach: nothing a job thread
// still running could use is destroyed (the bridge's shut-down only
// cancels and releases).
int Finish(ZWindow* window, ZWebView* view, int code) {
    EMShellState& s = EMShell();
    if (window != nullptr) window->SetResizeCallback(nullptr, nullptr);
    if (code == kEMExitOk && window != nullptr) window->Hide();
    EMShellStopDesktop();
    EMBridge::Shutdown();
    // The backend is detached while the window still exists. The state's pointers are cleared
    // before the objects go, so EMFitViewToWindow and EMRestoreMainWindow return early from here
    // on.
    if (view != nullptr) view->DetachBackend();
    s.webView = nullptr;
    s.mainWindow = nullptr;
    if (code != kEMExitOk) ZThread::ClearRegistry();
    if (view != nullptr) ZWebView::Destroy(view);
    if (window != nullptr) window->DestroyHandle();
    ZUiLoopRunPending();
    return code;
}

int StartWindow(const EMOptions& options, const EMShellPlatform& platform) {
    EMShellState& s = EMShell();
    EMHost* host = EMTheDesktopHost();
    if (!platform.webRuntime()) {
        ZLOG(2, "ZTest", "WebView2 runtime not found.\n");
        // There is no window for Finish to take down yet, but EMShellHandOff may already have
        // started the instance service that this stops.
        EMShellStopDesktop();
        EMBridge::Shutdown();
        ZThread::ClearRegistry();
        return kEMExitNoWebRuntime;
    }
    EMBridge::SetUpdateCheckRunner(EMBridge::RunUpdateCheck);
    EMBridge::Attach(nullptr, host);
    ZWindow window;
    if (!platform.createWindow(&window, ZI18n::Translate("霁屿邮件"), kWidth, kHeight,
                               ZWindow::kResizable | ZWindow::kCustomFrame)) {
        EMShellStopDesktop();
        EMBridge::Shutdown();
        ZThread::ClearRegistry();
        return kEMExitNoWindow;
    }
    // Points at a local of this function; Finish sets it back to null before the function returns.
    s.mainWindow = &window;
    if (options.shot)
        s.shotPath = options.shotPath;
    else
        EMShellStartTray();
    window.SetBackgroundColor(ThemeBackground());
    window.SetResizeCallback(OnMainWindowResized, nullptr);
    window.SetMinSize(kMinWidth, kMinHeight);
    ZWebView* view = platform.createView();
    s.webView = view;
    if (view == nullptr) return Finish(&window, nullptr, kEMExitNoWebView);
    // Registered before attachView, so a ready report that comes during the attach is heard.
    view->SetReadyCallback(OnWebViewReady, nullptr);
    view->SetDevTools(s.devtools);
    EMBridge::Attach(view, host);
    if (!platform.attachView(view, &window)) {
        ZString error;
        view->LastError(error);
        ZLOG(2, "ZTest", "ZWebView create failed: %s\n", error.CStr());
        return Finish(&window, view, kEMExitNoWebView);
    }
    ZString pagePath;
    PagePath(pagePath);
    RunLoop(pagePath);
    return Finish(&window, view, kEMExitOk);
}

bool RealWindowSystem() {
    return ZUiLoopInit();
}

bool RealWebRuntime() {
    return ZWebView::IsRuntimeAvailable();
}

bool RealCreateWindow(ZWindow* window, const char* title, int width, int height, int flags) {
    return window->Create(title, width, height, flags);
}

bool RealAttachView(ZWebView* view, ZWindow* window) {
    return view->AttachWebView2(window);
}

} // namespace

const EMShellPlatform& EMShellRealPlatform() {
    // Filled by position: the first two entries have the same type, so swapping them would still
    // compile.
    static const EMShellPlatform platform = {RealWindowSystem, RealWebRuntime, RealCreateWindow,
                                             ZWebView::Create, RealAttachView};
    return platform;
}

int EMShellMain(int argc, const char* const* argv, const EMShellPlatform& platform) {
    ZRuntime::Init();
    ZThread::RegisterMain();
    ZRuntime::InitMainThread();
    RZCrash::Install("Ostrel", "Ostrel");
    EMOptions options;
    EMParseOptions(argc, argv, &options);
    // The self-test ends here, before a display is needed or another instance is contacted.
    if (options.selftest) return EMBridge::RunSelfTest(options.selftestReport.CStr());
    if (!platform.windowSystem()) {
        ZLOG(2, "ZTest", "no display: the window system cannot be opened\n");
        return kEMExitNoWindow;
    }
    ZWebShellWatchQuitSignals();
    // Comes before the launch text is queued, since a second instance passes its text on and ends.
    // Shot mode skips this and runs beside an open instance.
    if (!options.shot && EMShellHandOff(options)) return kEMExitOk;
    ZString launch = EMLaunchText(options.launch.CStr());
    EMBridge::QueueLaunchAction(launch.CStr());
    EMShellState& s = EMShell();
    s.devtools = options.devtools;
    s.closeToTray = EMReadCloseToTray();
    return StartWindow(options, platform);
}
