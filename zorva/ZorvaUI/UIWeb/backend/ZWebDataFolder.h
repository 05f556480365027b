// Where the engine keeps its per-user data: "<local data>ZorvaWebView_<exe>",
// <exe> being the executable's name without its extension, cut to the
// characters a-z A-Z 0-9 - _ (at most 120). A second process of the same
// program, while the first holds the folder's lock, adds "_<pid>".
#pragma once

#include "ZString.h"

// The folder name from the data folder (ending in "/") and the executable path.
void ZWebDataFolderName(ZString& out, const char* localDataDir, const char* exePath);
// The folder for this process, created 0700 and locked; empty on failure.
void ZWebDataFolder(ZString& out);
