// The checks behind "app.reveal": a path may be shown only when it lies in
// one of the workspace's folders.
#pragma once

#include "ZString.h"

namespace EMBridge {

// '\' becomes '/', then trailing '/' go while more than one byte is left.
// Case is kept: names on this system are case-sensitive.
ZString NormalizePathForCompare(const char* path);
// True when the path is the directory or lies below it, compared after
// NormalizePathForCompare. False for an empty one, a ".." segment, or a
// path with a byte below 0x20 or 0x7F. A sibling whose name only begins
// with the directory's is outside.
bool IsPathInsideDir(const char* path, const char* dir);
// IsPathInsideDir for the path as given and again with the links of both
// resolved, so a link inside cannot lead outside. False when the path
// does not exist.
bool IsRealPathInsideDir(const char* path, const char* dir);

} // namespace EMBridge
