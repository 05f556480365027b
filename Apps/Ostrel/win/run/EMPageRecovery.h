// The shell's answer when the engine's process that runs the page ends
// under it (a crash, the system's memory killer): the window would stay
// blank for good, without the page's own caption to close it. The page is
// loaded again and says so in its status bar; when it ends again within a
// minute, a native message asks the user to load it once more or quit.
#pragma once

#include <cstdint>

struct ZWebShellNavState;
class ZWebView;

// Which answer an end of the page's process gets.
class EMPageRecovery {
public:
    static constexpr uint64_t kRepeatMs = 60000;
    enum Action : int32_t { kReload = 0, kAsk = 1 };

    // The page's process ended at nowMs (monotonic): reload, or ask when
    // the previous end lies less than a minute back.
    Action Note(uint64_t nowMs);
    // The user asked for another try: the next end reloads again.
    void Reset() { m_ended = false; }

private:
    bool m_ended = false;
    uint64_t m_lastMs = 0;
};

// Wires the view's process-gone callback to the loop's navigation state
// (which loads the page again); null unwires it.
void EMWatchPageProcess(ZWebView* view, ZWebShellNavState* nav);
