// The self-test's private workspace: a fresh folder in the temporary
// folder, made by the system under a random name (0700, never an existing
// path), that becomes the data root of everything asking for the
// application-data folders until it is removed. Its path is the one
// process-wide record of ZSelfTestWorkspace.h.
#pragma once

#include "ZSelfTestWorkspace.h"
#include "ZString.h"

// "<tag>_selftest_<pid>_XXXXXX" (the tag cut to 48 bytes of A-Z a-z 0-9
// - _, others as "_", "app" when empty). The recorded path when one
// exists; empty on failure.
ZString ZCreateSelfTestWorkspace(const char* tag);
// Clears the record and the data-root override, removes the folder; true
// when nothing is left at the path (or none was recorded).
bool ZRemoveSelfTestWorkspace();
// Removes a folder and everything below it without following any link:
// a link is removed itself, never what it points to. True when the folder
// is gone.
bool ZRemoveTree(const char* directory);
