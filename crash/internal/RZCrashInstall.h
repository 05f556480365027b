// Where Install puts the reports.
#pragma once

#include "ZString.h"

// The report folder: dataDir joined with the sub-folder when one is given,
// else the executable's folder, else ".".
void RZCrashChooseFolder(ZString& out, const char* subFolder, const ZString& dataDir,
                         const ZString& exeDir);
