// The UI thread's wait: sleeps on the window system's descriptors for at
// most maxMs, then runs what became ready (web view callbacks, posted
// tasks, window events). Waiting on the descriptors instead of sleeping
// keeps a page round trip well under a millisecond.
#pragma once

#include <cstdint>

// False when the window system cannot be used (no display).
bool ZUiLoopInit();
void ZUiLoopWait(int32_t maxMs);
// Runs everything already pending without waiting.
void ZUiLoopRunPending();
