// EMDesktopHost: the program's EMHost, working on the shell state of main.
// One object exists for the life of the process.
#pragma once

#include <cstdint>

#include "EMHost.h"
#include "ZString.h"

class EMDesktopHost final : public EMHost {
public:
    static constexpr int32_t kMaxUrlUnits = 4095;
    static constexpr int32_t kBalloonTitleUnits = 63;
    static constexpr int32_t kBalloonTextUnits = 255;

    void BeginMoveOrResize(int32_t edge) override;
    void Minimize() override;
    void ToggleMaximize() override;
    void Close() override;
    void OnPageReady() override;
    bool HasNativeChrome() override { return false; }

    void OpenUrl(const char* url) override;
    void RevealPath(const char* path) override;
    ZWindow* GetMainWindow() override;
    void ShowTrayBalloon(const char* title, const char* text) override;
    void SetCloseToTray(bool on) override;
    bool GetCloseToTray() override;
    void SetAutoStart(bool on) override;
    bool GetAutoStart() override;

    // The checks behind OpenUrl and RevealPath.
    static bool IsOpenableUrl(const char* url);
    // The canonical path when it lies inside the canonical root (the root
    // itself included), compared byte for byte; false otherwise.
    static bool ResolveInsideRoot(const char* path, const char* root, ZString& out);
    // UTF-8 text cut to at most maxUnits UTF-16 units, on a character
    // boundary (ill-formed bytes count as one unit each).
    static ZString CutToUtf16Units(const char* text, int32_t maxUnits);
};

EMDesktopHost* EMTheDesktopHost();
