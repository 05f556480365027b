// The data root and its three folders.
#pragma once

#include "ZString.h"

struct EMStoreFolders {
    ZString eml;
    ZString attachments;
    ZString secrets;
};

// <local data folder>/BrenlowMail, the local data folder made with its
// parents; when that cannot be had, <temp>/ostrel-<uid>/BrenlowMail in a
// private folder. False when neither is usable.
bool EMDefaultDataRoot(ZString& out);
// Makes the root and its "eml", "attachments" and "secrets" folders (0700);
// false when any of them is not a folder afterwards.
bool EMPrepareDataRoot(const ZString& root, EMStoreFolders& folders);
