// The absolute path with every link, "." and ".." resolved, for checks
// that must hold for the file itself rather than for the name given.
#pragma once

#include "ZString.h"

// False (out empty) when the path does not exist or cannot be resolved.
bool ZSysRealPath(const char* path, ZString& out);
