/*
 * Keeps the program to one instance and ties it to the tray. A second start sends its launch text
 * to the first and ends; the first picks it up in EMShellServeHandOff, called each turn, and
 * Deliver passes it to the bridge's launch queue. Tray commands reach the same queue through
 * OnTrayMenu.
 */
#include "EMShellStart.h"

#include "EMBridge.h"
#include "EMHandoffFrame.h"
#include "EMInstance.h"
#include "EMShellState.h"
#include "EMTray.h"
#include "ZLog.h"
#include "ZWindow.h"

namespace {

void Deliver(const ZString& text) {
    EMRestoreMainWindow();
    ZString launch = EMLaunchText(text.CStr());
    // An empty text or the bare activation word only brings the window up.
    if (launch.Length() > 0 && launch != ZString::FromCString(kEMHandoffActivate))
        EMBridge::QueueLaunchAction(launch.CStr());
}

void OnTrayMenu(int id) {
    if (id == kEMTrayExit) {
        EMRequestQuit();
        return;
    }
    EMRestoreMainWindow();
    if (id == kEMTrayCompose) EMBridge::QueueLaunchAction("tray:compose");
    if (id == kEMTraySync) EMBridge::QueueLaunchAction("tray:sync");
}

// Without a tray host the window must not stay hidden out of reach.
void OnTrayEmbedded(bool shown) {
    EMShellState& s = EMShell();
    s.trayAdded = shown;
    // firstShown keeps a window still waiting for its first show from being raised early.
    if (!shown && s.mainWindow != nullptr && s.firstShown && !s.mainWindow->IsVisible())
        EMRestoreMainWindow();
}

} // namespace

bool EMShellHandOff(const EMOptions& options) {
    ZString folder;
    if (!EMInstanceFolder(folder)) {
        ZLOG(2, "ZTest", "single instance: no private runtime folder\n");
        return false;
    }
    EMInstanceRole role = EMInstanceStart(folder.CStr());
    if (role != kEMInstanceSecond) return false;
    ZString launch = EMLaunchText(options.launch.CStr());
    // A failed hand-off still returns true, so this process ends rather than run beside the first.
    if (!EMInstanceSend(folder.CStr(), launch.CStr()))
        ZLOG(2, "ZTest", "single instance: hand-off not delivered\n");
    return true;
}

void EMShellStartTray() {
    EMTrayActions actions = {EMRestoreMainWindow, OnTrayMenu, OnTrayEmbedded};
    if (EMTrayCreate(actions)) EMShell().trayAdded = EMTrayIsEmbedded();
}

void EMShellServeHandOff() {
    EMInstanceServe(Deliver);
}

void EMShellStopDesktop() {
    EMTrayDestroy();
    EMShell().trayAdded = false;
    EMInstanceStop();
}
