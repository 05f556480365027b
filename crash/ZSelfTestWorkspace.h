// The self-test's temporary workspace: one process-wide path, empty while
// no self-test runs. The self-test's folder records itself here; the
// settings file asks for it so that a self-test never installs the crash
// reporter.
#pragma once

#include "ZString.h"

// A copy of the path, or empty.
void ZGetSelfTestWorkspace(ZString& out);
ZString ZGetSelfTestWorkspace();
// Set by the self-test when it starts; null or empty clears it.
void ZSetSelfTestWorkspace(const char* path);
