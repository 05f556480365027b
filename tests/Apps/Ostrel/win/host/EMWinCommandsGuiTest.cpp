// The page's window commands on the real desktop host under Xvfb with
// openbox: "win.ready" shows the window, "win.max" toggles the maximised
// state and "win.min" iconifies it, as xprop reads _NET_WM_STATE.
#include <gtest/gtest.h>

#include <string>

#include "EMDesktopHost.h"
#include "EMShellState.h"
#include "ZTestDisplay.h"
#include "ZUiLoop.h"
#include "ZWebShellCommands.h"
#include "ZWebTestPump.h"
#include "ZWebTestView.h"
#include "ZWindow.h"
#include <nlohmann/json.hpp>

namespace {

class EMWinCommandsGui : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        display = ztest::SharedDisplay(&error);
        ASSERT_NE(display, nullptr) << error;
        ASSERT_TRUE(ZUiLoopInit());
        ASSERT_TRUE(window.Create(kTitle, 640, 480, ZWindow::kResizable | ZWindow::kCustomFrame));
        EMShell().mainWindow = &window;
        EMShell().firstShown = false;
        ZWebShellBindCommands(page.view, &host, 0);
    }
    void TearDown() override {
        EMShell().mainWindow = nullptr;
        window.DestroyHandle();
        ZUiLoopRunPending();
    }

    void Send(const std::string& method) {
        page.backend->Post((R"({"t":"req","id":1,"m":")" + method + R"(","a":{}})").c_str());
    }

    // Waits until the window's _NET_WM_STATE does (or does not) name the atom.
    bool WaitState(const std::string& atom, bool present) {
        return ztest::PumpUntil(
            [&] {
                std::string id =
                    display->Run("xdotool search --name '" + std::string(kTitle) + "'");
                id = id.substr(0, id.find('\n'));
                if (id.empty()) return false;
                std::string state = display->Run("xprop -id " + id + " _NET_WM_STATE");
                return (state.find(atom) != std::string::npos) == present;
            },
            5000);
    }

    static constexpr const char* kTitle = "Ostrel win commands";
    ztest::TestDisplay* display = nullptr;
    ZWindow window;
    EMDesktopHost host;
    ztest::RecordingView page;
};

TEST_F(EMWinCommandsGui, ReadyMaximiseMinimise) {
    Send("win.ready");
    ASSERT_TRUE(ztest::PumpUntil([&] { return window.IsVisible(); }, 5000));
    EXPECT_TRUE(EMShell().firstShown);
    ztest::PumpFor(200);
    Send("win.max");
    EXPECT_TRUE(WaitState("_NET_WM_STATE_MAXIMIZED_VERT", true));
    EXPECT_TRUE(WaitState("_NET_WM_STATE_MAXIMIZED_HORZ", true));
    // The toggle goes by the state the toolkit has seen, which can trail
    // the window manager's property on a busy machine.
    ASSERT_TRUE(ztest::PumpUntil([&] { return window.IsMaximized(); }, 5000));
    Send("win.max");
    EXPECT_TRUE(WaitState("_NET_WM_STATE_MAXIMIZED_VERT", false));
    Send("win.min");
    EXPECT_TRUE(WaitState("_NET_WM_STATE_HIDDEN", true));
    for (const nlohmann::json& e : page.Envelopes())
        EXPECT_EQ(e["r"], true) << e;
}

} // namespace
