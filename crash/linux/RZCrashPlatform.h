// Pieces of the platform part that Install puts together.
#pragma once

// A signal stack for the calling (main) thread unless it has one of at
// least 64 KiB; kept for the life of the process.
void RZCrashSetUpMainSignalStack();
// The fatal-signal handlers, registered once; the actions they replace are
// kept for chaining.
void RZCrashInstallHandlers();
