// How the base layer reaches the reporter. The hooks are registered at
// start-up by the member that defines kRZCrashHooksLinked (the library's
// link options force it into every program that links the reporter) and
// again by Install.
#pragma once

extern "C" const int kRZCrashHooksLinked;

namespace RZCrash {
void RegisterHooks();
}
