// The web shell's own page commands: the "win." commands through which the
// page's title bar moves, sizes, minimises, maximises and closes the
// frameless window and says it has drawn, and a built-in "app.checkUpdate"
// (a program with an update check of its own binds over it). Every
// handler runs on the UI thread, answers and releases its token.
#pragma once

#include <cstdint>

class ZWebView;
class ZWebShellHost;

enum ZWebShellBindFlags : int32_t {
    kZWebShellNoMaximize = 0x1, // "win.max" not bound
    kZWebShellNoReady = 0x2,    // "win.ready" not bound
};

// Binds "win.drag", "win.min", "win.max", "win.close", "win.resize",
// "win.ready", "win.chrome" and "app.checkUpdate", each with the host as
// user data, and keeps the host for handlers called without one. Without
// a host the window actions do nothing and still answer true.
void ZWebShellBindCommands(ZWebView* view, ZWebShellHost* host, int32_t flags);

// The "edge" of "win.resize" as a window command (1 l, 2 r, 3 t, 4 b,
// 5 tl, 6 tr, 7 bl, 8 br), -1 otherwise. A plain search for "edge":" in
// the argument text, not a JSON parse: a space around the colon, or an
// edge of more than three letters, gives -1.
int32_t ZWebShellParseEdge(const char* args);
