// The data root and its folders.
#pragma once

#include "ZString.h"

struct EMStoreFolders {
    ZString eml;
    ZString attachments;
    ZString secrets;
    ZString exports;
};

// <local data folder>/BrenlowMail, the local data folder made with its
// parents; when that cannot be had, <temp>/ostrel-<uid>/BrenlowMail in a
// private folder. False when neither is usable.
bool EMDefaultDataRoot(ZString& out);
// Makes the root and its "eml", "attachments" and "secrets" folders (0700);
// false when any of them is not a folder afterwards. The "exports" folder
// of the user's .eml exports is made too, but an open does not need it.
bool EMPrepareDataRoot(const ZString& root, EMStoreFolders& folders);
