// The tray icon and its menu. "Added" means a tray host shows it now; the
// host can appear and go at any time, and onEmbedded reports each change.
#pragma once

struct EMTrayActions {
    void (*activate)();             // a click on the icon
    void (*menu)(int id);           // a menu item: 1001..1004
    void (*embedded)(bool shown);   // a tray host took or dropped the icon
};

enum EMTrayItem : int {
    kEMTrayOpen = 1001,
    kEMTrayCompose = 1002,
    kEMTraySync = 1003,
    kEMTrayExit = 1004,
};

bool EMTrayCreate(const EMTrayActions& actions);
bool EMTrayIsEmbedded();
void EMTrayDestroy();
