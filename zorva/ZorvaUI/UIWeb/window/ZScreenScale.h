// The screen's scale against 96 DPI, and the process's DPI set-up, which
// hands the text renderer its scale.
#pragma once

// The primary monitor's scale factor; 1.0 without a display or a positive value.
float ZGetScreenScale();
// Hands ZSetUiScale the screen scale read now divided by the one read at
// entry (1 on a steady screen). Per-monitor scaling needs nothing more here.
void ZSetProcessDpiAwareness();
