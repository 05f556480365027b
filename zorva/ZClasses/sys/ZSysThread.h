// OS threads of the platform layer.
#pragma once

#include <cstdint>

struct ZSysThreadHandle {
    uint64_t value;
};

// Starts body(arg) on a new thread; stackSize 0 takes the system default.
bool ZSysThreadCreate(ZSysThreadHandle* out, uint32_t stackSize, void (*body)(void*), void* arg);
// Waits for the thread to end and releases it.
bool ZSysThreadJoin(ZSysThreadHandle handle);
// Lets the thread release itself when it ends.
void ZSysThreadDetach(ZSysThreadHandle handle);
// Runs prepare before fork in the forking thread, parent and child after it.
bool ZSysAtFork(void (*prepare)(), void (*parent)(), void (*child)());
// Sleeps while the 32-bit word at addr holds expected; returns at once when
// it does not, and may return early (signals), so callers re-check. Only
// threads of this process wait on or wake the word.
void ZSysFutexWait(const void* addr, uint32_t expected);
// Wakes up to count threads sleeping on the word at addr.
void ZSysFutexWake(const void* addr, int32_t count);
