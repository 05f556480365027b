// A user at a window of the test display, through xdotool (XTEST input,
// as real keys): finds the window, waits until the window manager has made
// it the active window and X has given it the keyboard focus (keys sent
// earlier could go elsewhere), then types and presses keys. Any thread.
#pragma once

#include <string>

#include "ZTestDisplay.h"

namespace ztest {

class DesktopUser {
public:
    // `search`: xdotool search arguments naming the window, e.g.
    // "--name 'Title'" or "--pid 1234"; only visible windows count.
    DesktopUser(TestDisplay* display, std::string search)
        : m_display(display), m_search(std::move(search)) {}

    // The first matching window's id; empty when none is shown.
    std::string Window();
    // The window's id once it is shown, active and focused (activating it
    // as needed); empty when that did not happen within timeoutMs.
    std::string WaitFocused(int timeoutMs);
    void Keys(const std::string& keys);
    // Types text with the keyboard: ASCII without single quotes (other
    // characters need a keymap change per key, which a busy client can
    // read after the next change).
    void Type(const std::string& text);

private:
    TestDisplay* m_display;
    std::string m_search;
};

} // namespace ztest
