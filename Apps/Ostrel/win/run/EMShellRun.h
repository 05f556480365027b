// The program from its options to its exit code: start-up in order, the
// main loop on the UI thread, shut-down. Exit codes: 0 normal end (also a
// second instance and shot mode), 1 no display or the window could not be
// created, 2 no web engine, 3 the web engine could not start on the
// window, the failure count for the self-test.
#pragma once

class ZWindow;
class ZWebView;

// The steps that can fail, so tests can fail them one by one.
struct EMShellPlatform {
    bool (*windowSystem)();
    bool (*webRuntime)();
    bool (*createWindow)(ZWindow* window, const char* title, int width, int height, int flags);
    ZWebView* (*createView)();
    bool (*attachView)(ZWebView* view, ZWindow* window);
};

const EMShellPlatform& EMShellRealPlatform();

enum EMExitCode : int {
    kEMExitOk = 0,
    kEMExitNoWindow = 1,
    kEMExitNoWebRuntime = 2,
    kEMExitNoWebView = 3,
};

int EMShellMain(int argc, const char* const* argv, const EMShellPlatform& platform);
