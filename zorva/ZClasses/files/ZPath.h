// Well-known folders and path text operations. Paths are UTF-8.
//
// On Linux the roaming data folder is $XDG_CONFIG_HOME (default ~/.config)
// and the local one $XDG_DATA_HOME (default ~/.local/share); folders end in
// "/". One process-wide override replaces both (the self-test uses it).
#pragma once

#include "ZString.h"

namespace ZPath {

constexpr int kMaxOverride = 1023;

// Null or empty clears the override; longer than kMaxOverride bytes is
// refused with the previous override kept.
bool SetDataDirOverride(const char* path);
void DataDir(ZString& out);      // the override, else the roaming folder
void LocalDataDir(ZString& out); // the override, else the local folder
void TempDir(ZString& out);      // $TMPDIR or /tmp, ending in "/"
void ExePath(ZString& out);
void ExeDir(ZString& out);

// Text after the last "/" or "\"; the whole path without one.
void BaseName(ZString& out, const ZString& path);
// Text up to and including the last separator; empty without one.
void DirName(ZString& out, const ZString& path);
bool IsAbsolute(const ZString& path);
// base + "/" + relative; an absolute or empty relative path, or an empty
// base, short-cuts as a caller would expect.
void Join(ZString& out, const ZString& base, const ZString& relative);

} // namespace ZPath
