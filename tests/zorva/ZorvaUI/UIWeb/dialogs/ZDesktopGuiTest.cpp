// The clipboard and the real file chooser under a private Xvfb with
// openbox and a private session bus: xclip reads what was copied while the
// loop runs, and xdotool types a path into the chooser as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "ZClipboard.h"
#include "ZFileDialogs.h"
#include "ZTestDesktopUser.h"
#include "ZTestDisplay.h"
#include "ZTestServer.h"
#include "ZTestSessionBus.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"
#include "ZUiLoop.h"
#include "ZWebTestPump.h"

namespace {

// Set before anything starts GIO: the chooser's settings stay in memory,
// files are read directly and no portal is asked; the process's session
// bus is a private one without services, so a call to a desktop service
// fails at once instead of waiting for its timeout.
const bool kLocalDesktop = [] {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("GTK_USE_PORTAL", "0", 1);
    return true;
}();
ztest::TestSessionBus& g_bus = ztest::SharedSessionBus();

class ZDesktopGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        display = ztest::SharedDisplay(&error);
        ASSERT_NE(display, nullptr) << error;
        ASSERT_TRUE(g_bus.Start(&error)) << error;
        ASSERT_TRUE(ZUiLoopInit());
    }

    // xclip's view of the clipboard, read while this thread serves it.
    std::string ReadClipboard() {
        std::atomic<bool> done{false};
        std::string out;
        std::thread reader([&] {
            int code = -1;
            out = ztest::RunCommand("timeout 10 xclip -o -selection clipboard", "", &code);
            done = true;
        });
        bool finished = ztest::PumpUntil([&] { return done.load(); }, 15000);
        reader.join();
        EXPECT_TRUE(finished);
        return out;
    }

    static ztest::TestDisplay* display;
};

ztest::TestDisplay* ZDesktopGui::display = nullptr;

TEST_F(ZDesktopGui, ClipboardTextReachesOtherClients) {
    ASSERT_TRUE(ZClipboardSetText("Grüße, 邮件 \"quoted\"\nsecond line"));
    EXPECT_EQ(ReadClipboard(), "Grüße, 邮件 \"quoted\"\nsecond line");
    ASSERT_TRUE(ZClipboardSetText(""));
    EXPECT_EQ(ReadClipboard(), "");
    ZString last;
    ZClipboardLastText(last);
    EXPECT_EQ(last.Length(), 0);

    // Kept inside the process: the system clipboard is left alone.
    ASSERT_TRUE(ZClipboardSetText("system"));
    ZClipboardSetKeepInternal(true);
    EXPECT_TRUE(ZClipboardSetText("internal"));
    ZClipboardSetKeepInternal(false);
    ZClipboardLastText(last);
    EXPECT_STREQ(last.CStr(), "internal");
    EXPECT_EQ(ReadClipboard(), "system");
}

// Runs `dialog` on this (the UI) thread while `user` acts on its own
// thread; the user is told when the dialog has returned.
template <typename Dialog, typename User>
ZString WithUser(Dialog dialog, User user) {
    std::atomic<bool> returned{false};
    std::thread acting([&] { user(returned); });
    ZString path = dialog();
    returned = true;
    acting.join();
    return path;
}

// The save chooser opens in the current folder with its name field
// focused: the user types a name over the suggested one and presses
// Return. The folder is a fresh empty one, so the name field offers no
// completion list (a popup taking the keys while it opens); Return is
// pressed again while the dialog still shows.
TEST_F(ZDesktopGui, RealChooserTakesATypedPath) {
    ztest::TempFolder folder("zorva-chooser");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    const std::string title = "Ostrel chooser smoke";
    ztest::DesktopUser chooser(display, "--name '" + title + "'");
    bool focused = false;
    ZString error;
    ZString path = WithUser(
        [&] {
            return ZSaveFileDialog(nullptr, title.c_str(), ZString::FromData("Mail\0*.eml\0", 11),
                                   "suggested.eml", &error);
        },
        [&](std::atomic<bool>& returned) {
            focused = !chooser.WaitFocused(60000).empty();
            if (focused) {
                chooser.Keys("ctrl+a");
                chooser.Type("saved as.eml");
                for (int i = 0; i < 20 && !returned.load() && !chooser.Window().empty(); ++i) {
                    chooser.Keys("Return");
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                }
            }
            if (!returned.load()) ZCancelFileDialog(); // the test fails, but never hangs
        });
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_TRUE(focused);
    EXPECT_EQ(std::string(path.CStr()), folder.Path() + "/saved as.eml");
    EXPECT_EQ(error.Length(), 0);
}

// A quit request may come from any thread while the chooser is open: the
// chooser ends as cancelled.
TEST_F(ZDesktopGui, CancelEndsTheRealChooser) {
    const std::string title = "Ostrel chooser cancel";
    ztest::DesktopUser chooser(display, "--name '" + title + "'");
    bool shown = false, ended = false;
    ZString path = WithUser([&] { return ZPickFolderDialog(nullptr, title.c_str()); },
                            [&](std::atomic<bool>& returned) {
                                shown = !chooser.WaitFocused(60000).empty();
                                ZCancelFileDialog();
                                for (int i = 0; i < 200 && !returned.load(); ++i)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                ended = returned.load();
                                if (!ended)
                                    chooser.Keys("Escape"); // the test fails, but never hangs
                            });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ended);
    EXPECT_EQ(path.Length(), 0);
}

// The chooser asks whether to replace a file that exists; a quit request
// while that question is open ends both.
TEST_F(ZDesktopGui, CancelEndsTheChooserAndItsReplaceQuestion) {
    ztest::TempFolder folder("zorva-chooser-replace");
    {
        std::ofstream taken(folder.Path() + "/taken.eml");
        taken << "old";
    }
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    const std::string title = "Ostrel chooser replace";
    ztest::DesktopUser chooser(display, "--name '" + title + "'");
    bool asked = false, ended = false;
    ZString path = WithUser(
        [&] {
            return ZSaveFileDialog(nullptr, title.c_str(), ZString::FromData("Mail\0*.eml\0", 11),
                                   "suggested.eml", nullptr);
        },
        [&](std::atomic<bool>& returned) {
            std::string window = chooser.WaitFocused(60000);
            if (!window.empty()) {
                chooser.Keys("ctrl+a");
                chooser.Type("taken.eml");
                chooser.Keys("Return");
                // The question is a second window of this process.
                for (int i = 0; i < 100 && !asked; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    int code = -1;
                    std::string ids = display->Run(
                        "xdotool search --onlyvisible --pid " + std::to_string(getpid()), &code);
                    asked = std::count(ids.begin(), ids.end(), '\n') >= 2;
                }
            }
            ZCancelFileDialog();
            for (int i = 0; i < 100 && !returned.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended = returned.load();
            for (int i = 0; i < 4 && !returned.load(); ++i) {
                display->Run("xdotool key Escape"); // the test fails, but never hangs
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(ended);
    EXPECT_EQ(path.Length(), 0);
}

} // namespace
