#include "ZCrashHooks.h"

namespace {
// Each hook is read and written as one atomic word: threads start (and read
// threadStart) while the reporter registers itself.
ZCrashHooks gHooks;
} // namespace

void ZSetCrashHooks(const ZCrashHooks& hooks) {
    __atomic_store_n(&gHooks.isInstalled, hooks.isInstalled, __ATOMIC_RELEASE);
    __atomic_store_n(&gHooks.install, hooks.install, __ATOMIC_RELEASE);
    __atomic_store_n(&gHooks.selfTestWorkspace, hooks.selfTestWorkspace, __ATOMIC_RELEASE);
    __atomic_store_n(&gHooks.threadStart, hooks.threadStart, __ATOMIC_RELEASE);
}

ZCrashHooks ZGetCrashHooks() {
    ZCrashHooks hooks;
    hooks.isInstalled = __atomic_load_n(&gHooks.isInstalled, __ATOMIC_ACQUIRE);
    hooks.install = __atomic_load_n(&gHooks.install, __ATOMIC_ACQUIRE);
    hooks.selfTestWorkspace = __atomic_load_n(&gHooks.selfTestWorkspace, __ATOMIC_ACQUIRE);
    hooks.threadStart = __atomic_load_n(&gHooks.threadStart, __ATOMIC_ACQUIRE);
    return hooks;
}
