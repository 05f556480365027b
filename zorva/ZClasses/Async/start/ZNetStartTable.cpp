/*
 * Keeps one process-wide table of start rows in ascending rank. Run checks a whole batch before it
 * builds and appends the rows, and the atexit callback walks the table backwards to stop them.
 * Pointers are stored, not copies, so the callers' rows must outlive it.
 */
#include "ZNetStartTable.h"

#include "ZRuntime.h"

#include <atomic>
#include <cstdlib>

namespace {

struct Table {
    const ZNetStartRow* rows[ZNetStartTable::kMaxRows];
    int32_t count;
    bool exitRegistered;
    std::atomic<bool> exited;
};

constinit Table gTable{};

void ExitCallback() {
    ZNetStartTable::RunExitSteps();
}

bool Ascending(const ZNetStartRow* rows, int32_t count) {
    // Continues from the last stored rank, or from 0 in an empty table, so a row of rank 0 is
    // refused.
    uint32_t last = gTable.count ? gTable.rows[gTable.count - 1]->rank : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i].rank <= last) return false;
        last = rows[i].rank;
    }
    return true;
}

} // namespace

bool ZNetStartTable::Run(const ZNetStartRow* rows, int32_t count) {
    if (!rows || count <= 0 || count > kMaxRows - gTable.count || !Ascending(rows, count))
        return false;
    ZRuntime::Init();
    // Registered after the runtime's own exit routine, so it runs before it
    // while logging still works.
    if (!gTable.exitRegistered) gTable.exitRegistered = atexit(ExitCallback) == 0;
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i].build) rows[i].build();
        gTable.rows[gTable.count++] = &rows[i];
    }
    return true;
}

void ZNetStartTable::RunExitSteps() {
    // The exchange lets only the first caller through, whether that is the atexit callback or a
    // direct call.
    if (gTable.exited.exchange(true)) return;
    for (int32_t i = gTable.count - 1; i >= 0; --i)
        if (gTable.rows[i]->exit) gTable.rows[i]->exit();
}

int32_t ZNetStartTable::RowCount() {
    return gTable.count;
}

const ZNetStartRow* ZNetStartTable::RowAt(int32_t index) {
    return index >= 0 && index < gTable.count ? gTable.rows[index] : nullptr;
}
