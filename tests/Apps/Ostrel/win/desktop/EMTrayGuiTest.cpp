// The tray icon under a real tray host (trayer) on the test display: a
// click on the icon restores the hidden window, and the menu's last item
// ends the program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ZTestDisplay.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"

namespace {

constexpr char kIconTitle[] = "霁屿邮件 (Ostrel)";

// A mapped window of the program whose title is (or, with `other`, is not)
// the tray icon's; the main window's title follows the language. Empty if
// none.
std::string VisibleWindow(ztest::TestDisplay* display, pid_t pid, bool other) {
    std::string ids = display->Run("xdotool search --onlyvisible --pid " + std::to_string(pid));
    std::istringstream list(ids);
    std::string id;
    while (list >> id) {
        bool icon = display->Run("xdotool getwindowname " + id) == std::string(kIconTitle) + "\n";
        if (icon != other) return id;
    }
    return "";
}

bool MainWindowViewable(ztest::TestDisplay* display, pid_t pid) {
    return !VisibleWindow(display, pid, true).empty();
}

// Clicks the middle of a window with a button.
void ClickTray(ztest::TestDisplay* display, const std::string& tray, int button) {
    std::string geometry =
        display->Run("xdotool getwindowgeometry --shell " + tray + " | tr '\\n' ' '");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &w, &h),
              4)
        << geometry;
    display->Run("xdotool mousemove " + std::to_string(x + w / 2) + " " +
                 std::to_string(y + h / 2) + " click " + std::to_string(button));
}

TEST(EMTrayGui, ClickRestoresAndExitEndsTheProgram) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ztest::TempFolder temp("ostrel-tray");
    std::string folder = temp.Path();
    ztest::Process trayer, program;
    ztest::ProcessOptions tray;
    tray.argv = {"trayer", "--edge",  "top", "--align",  "left", "--widthtype",
                 "pixel",  "--width", "64",  "--height", "32"};
    tray.workDir = folder;
    ASSERT_TRUE(trayer.Start(tray, &error)) << error;
    ztest::ProcessOptions options;
    options.argv = {OSTREL_PROGRAM};
    options.workDir = folder;
    options.logPath = folder + "/program.log";
    options.env = {"TMPDIR=" + folder};
    ASSERT_TRUE(program.Start(options, &error)) << error;
    std::string icon;
    for (int i = 0; i < 100 && icon.empty(); ++i, usleep(20 * 1000))
        icon = VisibleWindow(display, program.Pid(), false);
    ASSERT_FALSE(icon.empty()) << "the tray host did not embed the icon";
    EXPECT_FALSE(MainWindowViewable(display, program.Pid()));
    ClickTray(display, icon, 1);
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i, usleep(20 * 1000))
        shown = MainWindowViewable(display, program.Pid());
    EXPECT_TRUE(shown);
    // The menu opens at the pointer; its last item is Exit.
    // A loaded machine may open the menu late: the keys are sent again until
    // the program ends.
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        ClickTray(display, icon, 3);
        usleep(400 * 1000 << attempt);
        display->Run("xdotool key Up Return");
        for (int i = 0; i < 250 && !ended; ++i, usleep(20 * 1000))
            ended = !program.Running();
    }
    EXPECT_TRUE(ended);
    int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    trayer.Stop();
}

} // namespace
