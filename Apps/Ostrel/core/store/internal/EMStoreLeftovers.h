// What writes cut short by a crash or a kill leave in the data root, put
// right when the store opens: the temporaries of writes that never
// finished, and message files that no index line names (written before the
// index save that would have named them).
#pragma once

#include <cstdint>

// Removes the store's own temporaries: the atomic writer's
// "<name>.tmp-<32 hex digits>" in the root, eml/ and attachments/ (except
// those a writer of this process still holds) and the secret store's
// "<name>.sec.tmp" in secrets/. Nothing else is touched; sub-folders are
// not entered. Returns how many were removed.
int32_t EMRemoveStaleTemporaries();

// Moves every "<name>.eml" file of eml/ that no message of the table names
// into the folder "recovered" of the root (a name taken there gets "-2",
// "-3" ... before ".eml"); a message file is never deleted. The count goes
// into the open report. Returns how many were moved.
int32_t EMRecoverUnnamedMessageFiles();
