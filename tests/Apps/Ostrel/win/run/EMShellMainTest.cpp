// The exit codes of start-up failures, through a platform whose steps the
// test fails one at a time (shot mode, so no instance lock is taken).
#include <gtest/gtest.h>

#include <string>

#include "EMShellRun.h"
#include "EMShellState.h"
#include "ZPath.h"
#include "ZRecordingWebBackend.h"
#include "ZTestTempFolder.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

// Makes start-up stop at one chosen step and checks what EMShellMain returns and leaves behind.
// The flags are the results the platform's steps give, read through the global g_fake, and the
// counters show how far start-up got. The test loads a new Fake before each run and reads the
// counters after it.
struct Fake {
    bool windowSystem = true, webRuntime = true, window = true, view = true, attach = true;
    int windowCalls = 0, attachCalls = 0;
};

Fake g_fake;

const EMShellPlatform kFakePlatform = {
    [] { return g_fake.windowSystem; },
    [] { return g_fake.webRuntime; },
    [](ZWindow*, const char*, int width, int height, int flags) {
        // Counted before the result is returned, so a window that fails still counts as 1.
        ++g_fake.windowCalls;
        EXPECT_EQ(width, 1320);
        EXPECT_EQ(height, 840);
        EXPECT_EQ(flags, ZWindow::kResizable | ZWindow::kCustomFrame);
        return g_fake.window;
    },
    []() -> ZWebView* {
        return g_fake.view ? ZWebView::CreateWithBackend(new ZRecordingWebBackend()) : nullptr;
    },
    [](ZWebView*, ZWindow*) {
        ++g_fake.attachCalls;
        return g_fake.attach;
    },
};

TEST(EMShellMain, ExitCodesOfFailedSteps) {
    ztest::TempFolder temp("ostrel-main");
    ASSERT_TRUE(ZPath::SetDataDirOverride(temp.Path().c_str()));
    struct Case {
        const char* name;
        Fake fake;
        int code, windowCalls, attachCalls;
    };
    // The braces fill Fake's flags in declaration order and leave its counters at 0. "no display"
    // and "no window" share an exit code; windowCalls, 0 against 1, tells them apart, as
    // attachCalls does for the last two.
    const Case cases[] = {
        {"no display", {false, true, true, true, true}, kEMExitNoWindow, 0, 0},
        {"no web engine", {true, false, true, true, true}, kEMExitNoWebRuntime, 0, 0},
        {"no window", {true, true, false, true, true}, kEMExitNoWindow, 1, 0},
        {"no view", {true, true, true, false, true}, kEMExitNoWebView, 1, 0},
        {"attach fails", {true, true, true, true, false}, kEMExitNoWebView, 1, 1},
    };
    const char* argv[] = {"ostrel", "--shot", "x.png"};
    for (const Case& c : cases) {
        g_fake = c.fake;
        EXPECT_EQ(EMShellMain(3, argv, kFakePlatform), c.code) << c.name;
        EXPECT_EQ(g_fake.windowCalls, c.windowCalls) << c.name;
        EXPECT_EQ(g_fake.attachCalls, c.attachCalls) << c.name;
        // Must hold even for "attach fails", where both the window and view steps had succeeded.
        EXPECT_EQ(EMShell().mainWindow, nullptr) << c.name;
        EXPECT_EQ(EMShell().webView, nullptr) << c.name;
    }
    ZPath::SetDataDirOverride(nullptr);
}

} // namespace
