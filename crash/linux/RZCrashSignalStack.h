// Signal stacks of the platform part (see RZCrashOs.h for the thread hook).
#pragma once

// A signal stack for the calling (main) thread unless it has one of at
// least 64 KiB; kept for the life of the process.
void RZCrashSetUpMainSignalStack();
