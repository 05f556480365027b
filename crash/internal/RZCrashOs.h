// The platform part of the reporter (crash/linux): signal handlers, signal
// stacks, output files, the clock and the process's memory map. Everything
// below "crash path" makes async-signal-safe calls only.
#pragma once

#include "RZCrashState.h"

#include <cstdint>

// At Install: the UTC offset of local time, a soft core limit of 0, a
// signal stack for the calling thread and the handlers (registered once;
// the actions they replace are kept for chaining).
void RZCrashOsInstall();
// The base layer's thread-start hook: while the reporter is installed, the
// new thread gets its own signal stack, released when the thread ends.
void RZCrashOsThreadStart();

// --- crash path ---

void RZCrashOsNow(RZCrashMoment* out);
// A new or truncated file, 0600, opened without following a link; -1 for an
// empty path or a file that cannot be created.
int32_t RZCrashOsCreate(const char* path);
int32_t RZCrashOsStandardError();
// Writes everything (retrying short writes); nothing for fd < 0 or count 0.
void RZCrashOsWrite(int32_t fd, const char* data, int32_t count);
void RZCrashOsFlush(int32_t fd);
void RZCrashOsClose(int32_t fd);
void RZCrashOsMakeDir(const char* path);

// What the memory map says about an address.
struct RZCrashMapping {
    bool executable;
    bool module;       // a file or the kernel's shared object holds it
    char name[128];    // base name of the module, "<module>" without one
    uint64_t loadBias; // address - loadBias is what addr2line takes
};
// False when no mapping holds the address.
bool RZCrashOsFindMapping(uint64_t address, RZCrashMapping* out);
