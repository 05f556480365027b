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

// Puts the message files right after the index loaded. Files of the root's
// "recovered" folder that a message of the table names go back to eml/
// (unless eml/ has one of that name). With `moveUnnamed`, every
// "<name>.eml" of eml/ that no message names moves into "recovered" (a
// name taken there gets "-2", "-3" ... before ".eml"). A message file is
// never deleted; the moves are counted in the open report.
void EMPlaceMessageFiles(bool moveUnnamed);
// Removes the message files of the demo accounts' simulated arrivals the
// index load left out (EMStoreBlock::demoMailIds), never read back. Other
// mail of a demo account is the user's: EMPlaceMessageFiles keeps it.
void EMRemoveDemoMailFiles();
// Puts the user's messages that a folder of the demo workspace held (the
// demo's folders are not kept) back in "INBOX", and says so in the open
// report. Returns how many were moved.
int32_t EMReturnMailFromDemoFolders();
// True when the root holds an index set aside as damaged
// ("mail_index.jsonl.broken-...").
bool EMIndexSetAside();
