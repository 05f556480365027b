// RZCrash: the process-wide crash reporter. For now it records what it was
// installed with and that it is installed; the signal handlers and the
// report writer come with the desktop shell.
#pragma once

#include "ZString.h"

namespace RZCrash {

constexpr int32_t kMaxAppNameBytes = 63;

// Installs the reporter (again: the latest arguments win). appName (UTF-8,
// cut to 63 bytes on a character boundary) defaults to "BrenlowApp" when
// null or empty; subFolder names the data sub-folder for reports, or null
// or empty for the executable's folder. Never fails.
void Install(const char* appName, const char* subFolder);
bool IsInstalled();
// What Install recorded.
ZString AppName();
ZString SubFolder();

} // namespace RZCrash

// The self-test's temporary workspace while a self-test runs; empty
// otherwise.
void ZGetSelfTestWorkspace(ZString& out);
// Set by the self-test when it starts (and cleared with null when it ends).
void ZSetSelfTestWorkspace(const char* path);
