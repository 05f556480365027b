// A desktop host that records what the commands asked of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "EMHost.h"

// Answers the host's questions from its own fields and keeps URLs, paths and balloons in the order
// they came. The window calls do nothing, so the commands can be tested without a desktop.
class RecordingHost : public EMHost {
public:
    void BeginMoveOrResize(int32_t) override {}
    void Minimize() override {}
    void ToggleMaximize() override {}
    void Close() override {}
    void OnPageReady() override {}
    bool HasNativeChrome() override { return false; }
    // Copied into a std::string, so the record outlives the caller's buffer; url must not be null.
    void OpenUrl(const char* url) override { opened.push_back(url); }
    void RevealPath(const char* path) override { revealed.push_back(path); }
    ZWindow* GetMainWindow() override { return nullptr; }
    void ShowTrayBalloon(const char* title, const char* text) override {
        balloons.emplace_back(title, text);
    }
    void SetCloseToTray(bool on) override { tray = on; }
    bool GetCloseToTray() override { return tray; }
    void SetAutoStart(bool on) override { autoStart = on; }
    bool GetAutoStart() override { return autoStart; }

    // These lists only grow; a test that checks call by call clears them in between.
    std::vector<std::string> opened, revealed;
    std::vector<std::pair<std::string, std::string>> balloons;
    // Both start as true, so that switching a setting off shows.
    bool tray = true, autoStart = true;
};
