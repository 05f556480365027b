// The few crash-reporter services the base layer calls. The reporter lives
// in a higher layer and registers them at start-up when it is linked in;
// until then every hook is null and callers skip the call.
#pragma once

class ZString;

struct ZCrashHooks {
    bool (*isInstalled)() = nullptr;
    void (*install)(const char* appName, const char* reportSubFolder) = nullptr;
    // The self-test's temporary workspace while a self-test runs, else empty.
    void (*selfTestWorkspace)(ZString& out) = nullptr;
    // Runs first on every thread ZThread starts, before its entry function
    // (the reporter gives the thread its own signal stack there).
    void (*threadStart)() = nullptr;
};

// Replaces all hooks; safe while other threads read them.
void ZSetCrashHooks(const ZCrashHooks& hooks);
// A snapshot of the hooks.
ZCrashHooks ZGetCrashHooks();
