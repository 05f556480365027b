// ZThread: OS threads kept in a process-wide registry by thread id, joined
// with a timeout or detached.
//
// Thread ids are the kernel's and may be reused over time; a lookup takes
// the best record for an id: a running thread before a finished one, then
// the latest created. A record becomes reusable after a successful join,
// when a detached thread ends, or when its creation failed.
//
// Records of threads that are still running are never freed, not even by
// ClearRegistry at exit (detached job threads are not waited for and write
// their result into their record when they end); the registry lock lives
// until the process ends.
#pragma once

#include <cstdint>

using ZThreadEntry = int64_t (*)(void* arg);

namespace ZThread {

// Create with the default stack, no flags, not inheritable.
bool Start(ZThreadEntry entry, void* arg, uint32_t* outId);
// stackSize 0 takes the default. Creation flags and inheritance have no
// meaning here and are only recorded. The entry runs only after the record
// is complete and *outId is set.
bool Create(ZThreadEntry entry, void* arg, uint32_t stackSize, uint32_t flags, bool inheritable,
            uint32_t* outId);
// Waits up to timeoutMs (-1 without limit) for the thread to end. False for
// the caller's own id, an unknown id, a thread already joined or detached,
// or on timeout (the thread then stays joinable). On success the entry
// function's result goes to *outExitCode when given.
bool Join(uint32_t id, int32_t timeoutMs, int64_t* outExitCode = nullptr);
// The result of an ended thread (a detached one, say) while its record has
// not been reused; false when the id has no such record.
bool ExitCode(uint32_t id, int64_t* outCode);
// Gives up the thread's handle; its record is reused once it ends.
void Detach(uint32_t id);
// Records the calling thread as the main thread, only while the registry
// is empty.
bool RegisterMain();

// Records held by the registry (diagnostics).
int32_t RegistrySize();

uint32_t CurrentId();
void Sleep(uint32_t milliseconds);

// Set-up is idempotent and safe from any thread.
void InitRegistry();
void EnsureRegistry();
// Frees the records of threads that have ended (or never ran).
void ClearRegistry();
// As ClearRegistry; the lock is kept for threads that still run.
void ShutdownRegistry();

} // namespace ZThread
