// The platform's quit requests (SIGTERM, SIGINT), delivered through the
// window system's loop so the UI thread sees them between turns.
#pragma once

void ZWebShellInstallQuitSignals();
void ZWebShellRaiseQuitSignal();
// True once per request.
bool ZWebShellTakeQuitSignal();
