// The pieces of start-up and shut-down the run is made of.
#pragma once

#include "EMOptions.h"

// Single instance outside shot mode; true when this process is a second
// instance and has handed its launch text over (it then ends with 0).
bool EMShellHandOff(const EMOptions& options);
// The tray icon and its menu outside shot mode.
void EMShellStartTray();
// Hand-off frames that arrived, served from the loop.
void EMShellServeHandOff();
// Tray, hand-off socket and lock, in that order.
void EMShellStopDesktop();
