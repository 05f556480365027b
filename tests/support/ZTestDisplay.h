// A private X display for GUI tests: Xvfb started from a temporary folder
// (-nolisten tcp) on a display number spread by process, optionally openbox
// as window manager, both stopped by pid when the display object goes.
// Start sets DISPLAY and the variables the web engine wants in tests (no
// compositing, no accessibility bus, temporary XDG folders).
#pragma once

#include <memory>
#include <string>

#include "ZTestProcess.h"

namespace ztest {

class TestDisplay {
public:
    TestDisplay() = default;
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool Start(bool windowManager, std::string* error);
    const std::string& Name() const { return m_name; } // ":N"
    const std::string& Folder() const { return m_folder; }
    // Runs an X client (xdotool, xwininfo ...) on this display; its output.
    std::string Run(const std::string& command, int* exitCode = nullptr);

private:
    bool StartServer(int number, std::string* error);
    bool StartWindowManager(std::string* error);

    Process m_server;
    Process m_wm;
    std::string m_name;
    std::string m_folder;
};

// The display of the whole test program, started with openbox on first
// use (a GTK process cannot move to another display); null when it cannot
// start, with the reason in *error.
TestDisplay* SharedDisplay(std::string* error);

} // namespace ztest
