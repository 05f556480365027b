// A user at the program's real page, for GUI tests. The test runs the
// program with EMPagePlatform, which binds the step reports on its view
// before the view starts; each step then runs a script, the body of an
// async function, and waits for the step's report: the value the body
// returned, or {"error": ...} when it threw, or when no report came in
// time. Screenshots of the window are kept as test output. Any thread but
// the UI thread, which must keep running meanwhile.
#pragma once

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "EMShellRun.h"
#include "ZTestDisplay.h"

class ZWebView;

// The real platform, but the view gets "test.report" bound before it
// starts and is kept in EMPageView().
const EMShellPlatform& EMPagePlatform();
// The program's view once made; the test clears it after the program ends.
std::atomic<ZWebView*>& EMPageView();

// Whether a step reported a value, not {"error": ...}.
inline bool EMStepOk(const nlohmann::json& r) {
    return !(r.is_object() && r.contains("error"));
}

class EMPageUser {
public:
    // shots: the folder for the screenshots under test-output/; helpers: a
    // script the page runs once it is up, after the one that makes T
    // (sleep, until, $, $$, reach), returning true.
    EMPageUser(ztest::TestDisplay* display, const std::string& shots, const char* helpers);

    nlohmann::json Step(const std::string& name, const std::string& body, int timeoutMs = 30000);
    // Waits until the page is up and has taken the helpers.
    bool WaitReady(int timeoutMs);
    // The screenshot of the program's window (or of the window given) for
    // this step; false when it stays a plain fill (the screen may take a
    // moment to show what the page has drawn).
    bool Shoot(const std::string& name, const std::string& window = "");
    // The program's window, once shown; empty before.
    const std::string& Window();

private:
    ztest::TestDisplay* m_display;
    std::string m_shots;
    const char* m_helpers;
    std::string m_window;
    int m_shot = 0;
};
