// ZWebShellHost: what the web shell's "win." commands ask of the program
// that hosts the page. The program implements it once; every operation
// runs on the UI thread and reports nothing back except HasNativeChrome.
#pragma once

#include <cstdint>

class ZWebShellHost {
public:
    virtual ~ZWebShellHost() = default;
    // 0 moves the window, 1..8 resize it by an edge or corner (the
    // ZWindow command numbers), while the left button is held.
    virtual void BeginMoveOrResize(int32_t edge) = 0;
    virtual void Minimize() = 0;
    virtual void ToggleMaximize() = 0;
    virtual void Close() = 0;
    // The page has drawn itself: show the window if it is still hidden.
    virtual void OnPageReady() = 0;
    // False when the page draws the title bar and buttons itself.
    virtual bool HasNativeChrome() = 0;
};
