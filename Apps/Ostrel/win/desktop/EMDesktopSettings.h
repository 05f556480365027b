// The program's desktop settings, kept apart from the mail store in
// <config>/Brenlow/Ostrel/desktop.json, and the autostart entry
// <config>/autostart/ostrel.desktop (<config>: $XDG_CONFIG_HOME).
#pragma once

#include "ZString.h"

// "CloseToTray": true only for a non-zero number; false when unreadable.
bool EMReadCloseToTray();
// Writes 1 or 0; false when the file cannot be written.
bool EMWriteCloseToTray(bool on);

void EMDesktopSettingsPath(ZString& out);
void EMAutostartPath(ZString& out);

// Writes the autostart entry for the executable at exePath, or removes it.
bool EMWriteAutostart(bool on, const char* exePath);
// True when the entry exists and starts a program.
bool EMReadAutostart();
