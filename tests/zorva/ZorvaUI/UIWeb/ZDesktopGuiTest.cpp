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

TEST_F(ZDesktopGui, RealChooserTakesATypedPath) {
    std::string folder = ztest::MakeTempDir("zorva-chooser");
    std::string file = folder + "/saved as.eml";
    const std::string title = "Ostrel chooser smoke";

    // The save chooser starts in its name field: the user types a whole
    // path over the suggested name and presses Return.
    std::atomic<bool> typed{false};
    std::thread user([&] {
        int code = -1;
        std::string id = display->Run(
            "timeout 20 xdotool search --sync --onlyvisible --name '" + title + "'", &code);
        if (code == 0 && !id.empty()) {
            id = id.substr(0, id.find('\n'));
            display->Run("xdotool windowactivate --sync " + id);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            display->Run("xdotool key --clearmodifiers ctrl+a");
            display->Run("xdotool type --delay 40 '" + file + "'");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            display->Run("xdotool key Return");
            typed = true;
        }
        // A chooser still open then is cancelled, so the test cannot hang.
        for (int i = 0; i < 100; ++i) {
            if (display->Run("xdotool search --onlyvisible --name '" + title + "'").empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (i % 10 == 9) display->Run("xdotool key Escape");
        }
    });
    ZString error;
    ZString path = ZSaveFileDialog(nullptr, title.c_str(), ZString::FromData("Mail\0*.eml\0", 11),
                                   "suggested.eml", &error);
    user.join();
    EXPECT_TRUE(typed.load());
    EXPECT_EQ(std::string(path.CStr()), file);
    EXPECT_EQ(error.Length(), 0);
    ztest::RemoveTree(folder);
}

} // namespace
