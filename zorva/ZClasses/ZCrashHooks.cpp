#include "ZCrashHooks.h"

namespace {
ZCrashHooks g_hooks;
}

// Set once at start-up, before other threads exist.
void ZSetCrashHooks(const ZCrashHooks& hooks) {
    g_hooks = hooks;
}

const ZCrashHooks& ZGetCrashHooks() {
    return g_hooks;
}
