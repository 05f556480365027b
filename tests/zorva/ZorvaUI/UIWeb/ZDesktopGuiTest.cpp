// The clipboard and the real file chooser under a private Xvfb with
// openbox: xclip reads what was copied while the loop runs, and xdotool
// types a path into the chooser as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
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

class ZDesktopGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The chooser keeps its settings; without a session bus they stay in memory.
        setenv("GSETTINGS_BACKEND", "memory", 1);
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
    std::string file = folder + "/pick me.eml";
    std::ofstream(file) << "Subject: x\r\n\r\nbody\r\n";
    const std::string title = "Ostrel chooser smoke";

    std::atomic<bool> typed{false};
    std::thread user([&] {
        int code = -1;
        std::string id = display->Run(
            "timeout 15 xdotool search --sync --onlyvisible --name '" + title + "'", &code);
        if (code != 0 || id.empty()) {
            display->Run("xdotool key Escape");
            return;
        }
        id = id.substr(0, id.find('\n'));
        display->Run("xdotool windowactivate --sync " + id);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        display->Run("xdotool type --delay 30 '" + file + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        display->Run("xdotool key Return");
        typed = true;
        // A chooser still open after that is closed, so the test cannot hang.
        for (int i = 0; i < 50; ++i) {
            if (display->Run("xdotool search --onlyvisible --name '" + title + "'").empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        display->Run("xdotool key Escape");
    });
    using namespace std::string_literals;
    ZString error;
    ZString path = ZOpenFileDialog(nullptr, title.c_str(),
                                   ZString::FromData("Mail\0*.eml\0All\0*.*\0", 20), &error);
    user.join();
    EXPECT_TRUE(typed.load());
    EXPECT_EQ(std::string(path.CStr()), file);
    EXPECT_EQ(error.Length(), 0);
    ztest::RemoveTree(folder);
}

} // namespace
