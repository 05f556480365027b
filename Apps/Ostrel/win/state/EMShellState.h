// The process-wide state main keeps for the UI thread: the loop's flags,
// the window and the view, and the tray. Only the UI thread touches it.
#pragma once

#include "ZString.h"

class ZWindow;
class ZWebView;

struct EMShellState {
    bool quit = false;       // ends the main loop at the end of the turn
    bool firstShown = false; // the main window was shown once
    bool pageReady = false;  // the page said "win.ready": its inbox is filled
    bool webViewReady = false;
    bool devtools = false;
    bool closeToTray = false;
    bool trayAdded = false; // a tray host shows the icon now
    ZWindow* mainWindow = nullptr;
    ZWebView* webView = nullptr;
    ZString shotPath; // non-empty in shot mode
};

EMShellState& EMShell();

// Shows the main window (restored, in front) and fits the view to it.
void EMRestoreMainWindow();
// Sets the view's bounds to the client area when ready and sized.
void EMFitViewToWindow();
// Ends the program at the end of this turn: cancels the jobs and an open
// file dialog, hides.
void EMRequestQuit();
