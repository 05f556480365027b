// Ownership checks of the platform layer for files that hold keys.
#pragma once

#include <cstdint>

// True when the open file is a regular file owned by the current user and
// neither group nor others have any access to it.
bool ZSysFdPrivateToUser(int32_t fd);
// The same for a folder (not a link to one).
bool ZSysDirPrivateToUser(const char* path);
// The effective user id, for names of per-user folders in shared places.
uint32_t ZSysUserId();
