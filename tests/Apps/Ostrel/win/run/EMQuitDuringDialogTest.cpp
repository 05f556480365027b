// A quit request while a file dialog is open: the program's loop runs on a
// real window under the test display, the page asks for a file, and while
// the (provider) dialog is open the tray's exit, the window's close or a
// SIGTERM from outside asks to quit. The dialog must end as cancelled and
// the program exit with 0 instead of waiting for the user.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "EMDesktopHost.h"
#include "EMDialogCommands.h"
#include "EMShellRun.h"
#include "EMShellState.h"
#include "ZFileDialogs.h"
#include "ZPath.h"
#include "ZRecordingWebBackend.h"
#include "ZTestDisplay.h"
#include "ZTestTempFolder.h"
#include "ZUiLoop.h"
#include "ZWebReply.h"
#include "ZWebView.h"
#include "ZWindow.h"

namespace {

// Keeps what the view ran: the view (and this backend) is gone once the
// program has ended.
std::vector<std::string> g_scripts;

class KeptScripts : public ZRecordingWebBackend {
public:
    void ExecuteScript(const char* script) override {
        g_scripts.push_back(script != nullptr ? script : "");
        ZRecordingWebBackend::ExecuteScript(script);
    }
};

struct DialogRun {
    std::function<void()> quit; // asks to quit while the dialog is open
    int opened = 0;
    bool cancelled = false;
};

DialogRun* g_run = nullptr;

// The page asks for an .eml to import as soon as the bridge is attached.
bool AttachAndAskForAFile(ZWebView* view, ZWindow*) {
    ZWebReply reply;
    reply.Create(view, 7);
    EMBridge::CmdPickImportEml("{}", &reply, nullptr);
    return true;
}

ZString DialogOpenUntilCancelled(const ZFileDialogRequest&, void*) {
    g_run->opened++;
    g_run->quit();
    for (int i = 0; i < 1000 && !ZFileDialogCancelRequested(); ++i)
        ZUiLoopWait(10); // the dialog's own loop
    g_run->cancelled = ZFileDialogCancelRequested();
    return ZString();
}

const EMShellPlatform kRealWindowPlatform = {
    ZUiLoopInit,
    [] { return true; },
    [](ZWindow* window, const char* title, int width, int height, int flags) {
        return window->Create(title, width, height, flags);
    },
    []() -> ZWebView* { return ZWebView::CreateWithBackend(new KeptScripts()); },
    AttachAndAskForAFile,
};

TEST(EMQuitDuringDialog, EveryQuitPathEndsTheOpenDialogAndTheProgram) {
    std::string error;
    ASSERT_NE(ztest::SharedDisplay(&error), nullptr) << error;
    ztest::TempFolder temp("ostrel-quit-dialog");
    ASSERT_TRUE(ZPath::SetDataDirOverride(temp.Path().c_str()));
    ZSetFileDialogProvider(DialogOpenUntilCancelled, nullptr);
    struct Case {
        const char* name;
        std::function<void()> quit;
    };
    const Case cases[] = {
        {"tray exit", EMRequestQuit},
        {"window close", [] { EMTheDesktopHost()->Close(); }},
        {"SIGTERM", [] { kill(getpid(), SIGTERM); }},
    };
    const char* argv[] = {"ostrel"};
    for (const Case& c : cases) {
        EMShell() = EMShellState();
        g_scripts.clear();
        DialogRun run;
        run.quit = c.quit;
        g_run = &run;
        EXPECT_EQ(EMShellMain(1, argv, kRealWindowPlatform), kEMExitOk) << c.name;
        EXPECT_EQ(run.opened, 1) << c.name;
        EXPECT_TRUE(run.cancelled) << c.name;
        // The page's request was answered, as cancelled.
        bool answered = false;
        for (const std::string& script : g_scripts)
            answered |= script.find("cancelled") != std::string::npos;
        EXPECT_TRUE(answered) << c.name;
    }
    g_run = nullptr;
    ZSetFileDialogProvider(nullptr, nullptr);
    ZPath::SetDataDirOverride(nullptr);
}

} // namespace
