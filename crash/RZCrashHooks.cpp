#include "RZCrashHooks.h"

#include "RZCrash.h"
#include "RZCrashOs.h"
#include "ZCrashHooks.h"
#include "ZSelfTestWorkspace.h"

// Named in the library's link options so that this member, and the start-up
// call below, are in every program that links the reporter even when the
// program never calls it.
extern "C" const int kRZCrashHooksLinked = 1;

void RZCrash::RegisterHooks() {
    ZCrashHooks hooks;
    hooks.isInstalled = RZCrash::IsInstalled;
    hooks.install = RZCrash::Install;
    hooks.selfTestWorkspace = ZGetSelfTestWorkspace;
    hooks.threadStart = RZCrashOsThreadStart;
    ZSetCrashHooks(hooks);
}

namespace {
// Before main, so that the settings file can install the reporter.
__attribute__((constructor)) void RegisterAtStartUp() {
    RZCrash::RegisterHooks();
}
} // namespace
