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
