// The platform side of the self-test workspace.
#pragma once

#include "ZString.h"

// Creates a new 0700 folder from a template ending in "XXXXXX"; the
// template becomes the path. False when none could be made.
bool ZSysMakeTempDir(ZString& pathTemplate);
int32_t ZSysProcessId();
