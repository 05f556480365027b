// Sleep, thread identity and stack capture of the platform layer.
#pragma once

#include <cstdint>

// Sleeps the whole time even when signals interrupt the sleep.
void ZSysSleep(uint32_t milliseconds);
// The kernel's id of the calling thread (as shown by ps and debuggers).
uint32_t ZSysThreadId();
// Return addresses of the calling stack, innermost first; at most max.
int32_t ZSysStackBackTrace(void** frames, int32_t max);
