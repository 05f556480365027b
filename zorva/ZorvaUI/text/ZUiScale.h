// The renderer's process-wide UI scale, set by the window's DPI code.
#pragma once

// Clamps the scale to 1..4 (anything not a number counts as 1), stores it
// and returns it.
float ZSetUiScale(float scale);
// The stored scale; 1.0 until set.
float ZGetUiScale();
