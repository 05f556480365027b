// The clipboard and the real file chooser under a private Xvfb with
// openbox: xclip reads what was copied while the loop runs, and xdotool
// types a path into the chooser as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ZClipboard.h"
#include "ZFileDialogs.h"
#include "ZTestDisplay.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZUiLoop.h"
#include "ZWebTestPump.h"

namespace {

// Set before anything starts GIO: the chooser's settings stay in memory and
// files are read directly, since no session bus answers (its calls would
// wait for their timeout).
const bool kLocalDesktop = [] {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("GTK_USE_PORTAL", "0", 1);
    return true;
}();

class ZDesktopGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        display = ztest::SharedDisplay(&error);
        ASSERT_NE(display, nullptr) << error;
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

// Disabled until it is reliable: the chooser sometimes takes no typed key
// for a minute (seen after the clipboard test and under the address
// sanitizer); run it by hand with --gtest_also_run_disabled_tests.
TEST_F(ZDesktopGui, DISABLED_RealChooserTakesATypedPath) {
    std::string folder = ztest::MakeTempDir("zorva-chooser");
    std::string file = folder + "/saved as.eml";
    const std::string title = "Ostrel chooser smoke";

    // The save chooser starts in its name field: the user types a whole
    // path over the suggested name and presses Return, again while the
    // chooser is still open (a completion list or a busy chooser can take
    // the key), until the chooser has returned: it cannot be left open.
    std::atomic<bool> typed{false}, returned{false};
    std::thread user([&] {
        auto start = std::chrono::steady_clock::now();
        while (!returned.load()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
                ZCancelFileDialog(); // the test fails, but never hangs
            }
            std::string id =
                display->Run("timeout 5 xdotool search --onlyvisible --name '" + title + "'");
            id = id.substr(0, id.find('\n'));
            if (!id.empty() && !typed.load()) {
                int code = -1;
                display->Run("timeout 5 xdotool windowactivate --sync " + id, &code);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                display->Run("timeout 5 xdotool key --clearmodifiers ctrl+a");
                display->Run("timeout 20 xdotool type --delay 40 '" + file + "'");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                typed = code == 0;
            }
            if (!id.empty() && typed.load()) display->Run("timeout 5 xdotool key Return");
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
    });
    ZString error;
    ZString path = ZSaveFileDialog(nullptr, title.c_str(), ZString::FromData("Mail\0*.eml\0", 11),
                                   "suggested.eml", &error);
    returned = true;
    user.join();
    EXPECT_TRUE(typed.load());
    EXPECT_EQ(std::string(path.CStr()), file);
    EXPECT_EQ(error.Length(), 0);
    ztest::RemoveTree(folder);
}

} // namespace
