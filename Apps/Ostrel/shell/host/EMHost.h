// EMHost: the desktop services the page's commands reach, on top of the web
// shell's window operations. The program implements it once (the desktop
// host beside main); tests implement it with recorders. Every operation
// runs on the UI thread and fails silently: a refused URL, a path outside
// the data root, a missing tray or an unwritable setting end the call.
#pragma once

#include "ZWebShellHost.h"

class ZWindow;

class EMHost : public ZWebShellHost {
public:
    // Opens a non-empty "https://", "http://" or "mailto:" URL (scheme
    // case-sensitive) with the desktop's default handler; never a shell.
    virtual void OpenUrl(const char* url) = 0;
    // Shows the file or folder in the file manager, only when it exists
    // inside the mail data root (links resolved first).
    virtual void RevealPath(const char* path) = 0;
    // The main window; null before it exists and after shut-down.
    virtual ZWindow* GetMainWindow() = 0;
    // A desktop notification, only while the tray icon is shown; clicking
    // it restores the main window. Title and text are cut to 63 and 255
    // UTF-16 units on a character boundary.
    virtual void ShowTrayBalloon(const char* title, const char* text) = 0;
    // "win.close" hides to the tray instead of quitting while this is on
    // and the tray icon is shown. Kept in the desktop settings file.
    virtual void SetCloseToTray(bool on) = 0;
    virtual bool GetCloseToTray() = 0;
    // Start with the desktop session (an autostart entry).
    virtual void SetAutoStart(bool on) = 0;
    virtual bool GetAutoStart() = 0;
};
