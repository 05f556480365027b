// Sleep, thread identity and stack capture of the platform layer.
#pragma once

#include <cstdint>

// Sleeps the whole time even when signals interrupt the sleep.
void ZSysSleep(uint32_t milliseconds);
// The kernel's id of the calling thread (as shown by ps and debuggers).
uint32_t ZSysThreadId();
// Return addresses of the calling stack, innermost first (the first lies in
// the caller); at most max, 0 for a null array or max below 1. Follows frame
// pointers and reads them through the kernel, so it is async-signal-safe and
// ends at the first frame without one. Inside a signal handler running on
// an alternate stack it goes on into the interrupted stack.
int32_t ZSysStackBackTrace(void** frames, int32_t max);
