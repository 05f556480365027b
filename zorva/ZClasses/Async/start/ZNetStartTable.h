// The start table of the asynchronous and network layers: their
// process-wide state (locks, lists, services) is built once, in one fixed
// order, right after the runtime starts and before any ordinary static
// initialiser; at exit one callback runs the exit steps in reverse order.
//
// Exit steps stop what runs (worker threads, services) but destroy nothing
// shared: a job thread that was not joined may still lock a lock, walk a
// list or read a store, so those live until the process ends.
//
// How a layer adds its rows (the layer above this one: the resolver's
// creation lock and its service; the TLS key-log lock and path):
//  1. Define the rows in the file that defines the globals they build, so
//     that the linker keeps the file whenever the globals are used.
//  2. Give each row its rank from ZNetStartRank; ranks ascend in layer
//     order and one call adds its rows in ascending rank.
//  3. Add them from a constructor at the file's start priority:
//       __attribute__((constructor(ZORVA_START_PRIORITY_RESOLVER)))
//       static void StartResolver() { ZNetStartTable::Run(kRows, 2); }
//     Priorities run in ascending order after the runtime's own (101), so
//     rows of a higher layer are always built after those below it.
//  4. Keep every exit step safe to run once with threads still alive.
#pragma once

#include <cstdint>

// Constructor priorities of the files that hold rows, lowest layer first.
#define ZORVA_START_PRIORITY_LOOP 110     // zorva_async: loop lock, exit hooks, start time
#define ZORVA_START_PRIORITY_RESOLVER 120 // zorva_net: resolver creation lock and service
#define ZORVA_START_PRIORITY_KEYLOG 130   // zorva_net: TLS key-log lock and path
#define ZORVA_START_PRIORITY_JOBS 140     // ostrel_core: the account jobs' tokens and lock

// Every row's place in the table.
enum ZNetStartRank : uint32_t {
    kZStartLoopLock = 100,      // global loop lock and the live-loop list
    kZStartLoopExitHooks = 200, // exit hooks of the loops (exit: calls them)
    kZStartProcessTime = 300,   // process start time
    kZStartResolverLock = 400,  // lock guarding the resolver service's creation
    kZStartResolver = 500,      // the resolver service (exit: stops it)
    kZStartKeyLogLock = 600,    // TLS key-log lock
    kZStartKeyLogPath = 700,    // TLS key-log file path
    kZStartJobTokens = 800,     // account jobs: the jobs lock and one token per kind
};

struct ZNetStartRow {
    uint32_t rank;
    const char* name;
    void (*build)(); // null: nothing to build (the global starts on first use)
    void (*exit)();  // null: nothing to stop
};

namespace ZNetStartTable {

constexpr int32_t kMaxRows = 16;

// Builds the rows in order and keeps them for the exit callback, which the
// first call registers with atexit. The rows must stay valid for the life
// of the process. Refused as a whole (false, nothing built) when the ranks
// do not ascend above every row added before, or the table would overflow.
// Called from start constructors, one thread at a time.
bool Run(const ZNetStartRow* rows, int32_t count);
// The exit steps of every row added, last first; runs once.
void RunExitSteps();

int32_t RowCount();
// Null out of range.
const ZNetStartRow* RowAt(int32_t index);

} // namespace ZNetStartTable
