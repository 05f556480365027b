/*
 * Resolves a path through realpath; out is cleared first, so a failure leaves no old value.
 */
#include "ZSysRealPath.h"

#include <cstdlib>

bool ZSysRealPath(const char* path, ZString& out) {
    out.Clear();
    if (path == nullptr || path[0] == 0) return false;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return false;
    out = ZString::FromCString(resolved);
    free(resolved);
    return true;
}
