#include "ZTestDisplay.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "ZTestServer.h"
#include "ZTestSupport.h"

namespace ztest {

TestDisplay::~TestDisplay() {
    m_wm.Stop();
    m_server.Stop();
    if (!m_folder.empty()) RemoveTree(m_folder);
}

bool TestDisplay::Start(bool windowManager, std::string* error) {
    m_folder = MakeTempDir("zorva-display");
    if (m_folder.empty()) {
        *error = "no temporary folder";
        return false;
    }
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        std::string dir = m_folder + "/" + name;
        Run("mkdir -m 700 -p '" + dir + "'");
        setenv(name, dir.c_str(), 1);
    }
    // On a machine running many displays at once, openbox has been seen
    // failing to open the lowest free display just after another test's
    // server left it: each attempt takes another number, spread by process.
    // Every attempt's reason is kept: the last alone has hidden the cause.
    std::string reasons;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string reason;
        if (StartServer(100 + (getpid() * 31 + attempt * 211) % 800, &reason)) {
            if (!windowManager || StartWindowManager(&reason)) return true;
            m_server.Stop();
        }
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    *error = reasons;
    return false;
}

bool TestDisplay::StartServer(int number, std::string* error) {
    ProcessOptions server;
    server.argv = {"Xvfb",        ":" + std::to_string(number),
                   "-displayfd",  "1",
                   "-nolisten",   "tcp",
                   "-screen",     "0",
                   "1920x1200x24"};
    server.workDir = m_folder;
    server.pipeStdout = true;
    if (!m_server.Start(server, error)) return false;
    std::string line, said; // said: the server's last words before it gave up
    while (m_server.ReadLine(&line, 10000)) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) break;
        if (!line.empty()) said = line;
        line.clear();
    }
    if (line.empty()) {
        *error = "Xvfb did not start on :" + std::to_string(number) + " (in use?): " + said;
        m_server.Stop();
        return false;
    }
    m_name = ":" + line;
    setenv("DISPLAY", m_name.c_str(), 1);
    return true;
}

bool TestDisplay::StartWindowManager(std::string* error) {
    ProcessOptions wm;
    wm.argv = {"openbox", "--sm-disable"};
    wm.workDir = m_folder;
    wm.env = {"DISPLAY=" + m_name, "HOME=" + m_folder};
    wm.logPath = m_folder + "/openbox.log";
    // A loaded machine may take many seconds to start it; one that ended
    // on its own gets a second start before the display is given up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_wm.Start(wm, error)) return false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < end) {
            int code = 0;
            std::string out = Run("xprop -root _NET_SUPPORTING_WM_CHECK", &code);
            if (code == 0 && out.find("window id") != std::string::npos) return true;
            if (!m_server.Running()) {
                *error = "Xvfb ended while openbox was starting";
                return false;
            }
            if (!m_wm.Running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string log;
        ReadFile(wm.logPath, &log);
        *error = std::string("openbox did not start") +
                 (m_wm.Running() ? " within 90 s" : " (it ended)") + "; its output: " + log;
        m_wm.Stop();
    }
    return false;
}

TestDisplay* SharedDisplay(std::string* error) {
    static TestDisplay display;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!display.Start(true, &failure) && failure.empty()) failure = "display failed";
    }
    *error = failure;
    return failure.empty() ? &display : nullptr;
}

std::string TestDisplay::Run(const std::string& command, int* exitCode) {
    int code = 0;
    std::string out = RunCommand("DISPLAY=" + m_name + " " + command + " 2>&1", "", &code);
    if (exitCode != nullptr) *exitCode = code;
    return out;
}

} // namespace ztest
