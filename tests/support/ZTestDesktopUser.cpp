/*
 * Drives a window through xdotool commands run on the test display, each under a timeout so that a
 * hung call cannot block a test forever.
 */
#include "ZTestDesktopUser.h"

#include <chrono>
#include <thread>

namespace ztest {

namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

std::string DesktopUser::Window() {
    return FirstLine(m_display->Run("timeout 10 xdotool search --onlyvisible " + m_search));
}

std::string DesktopUser::WaitFocused(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        std::string id = Window();
        if (!id.empty()) {
            m_display->Run("timeout 5 xdotool windowactivate --sync " + id);
            // Both must name the window: the active window is the window manager's choice, the
            // input focus is the X server's, and the two can differ for a moment after activation.
            if (FirstLine(m_display->Run("timeout 5 xdotool getactivewindow")) == id &&
                FirstLine(m_display->Run("timeout 5 xdotool getwindowfocus")) == id)
                return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

void DesktopUser::Keys(const std::string& keys) {
    m_display->Run("timeout 10 xdotool key --clearmodifiers " + keys);
}

void DesktopUser::Type(const std::string& text) {
    // Single quotes keep the shell from touching the text.
    m_display->Run("timeout 60 xdotool type --clearmodifiers --delay 20 '" + text + "'");
}

} // namespace ztest
