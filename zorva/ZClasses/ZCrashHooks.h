// The few crash-reporter services the base layer calls. The reporter lives
// in a higher layer and registers them when it is linked in; until then every
// hook is null and callers skip the call.
#pragma once

class ZString;

struct ZCrashHooks {
    bool (*isInstalled)() = nullptr;
    void (*install)(const char* appName, const char* reportSubFolder) = nullptr;
    // The self-test's temporary workspace while a self-test runs, else empty.
    void (*selfTestWorkspace)(ZString& out) = nullptr;
};

void ZSetCrashHooks(const ZCrashHooks& hooks);
const ZCrashHooks& ZGetCrashHooks();
