// EMStore: the application's mail database. One block of state (accounts,
// folders, tags, messages, rules, signatures, templates, contacts, events,
// protocol traces) kept in memory and persisted under a data root:
//   ostrel_settings.json  every record kind except messages and traces
//   mail_index.jsonl      one line per message, the fields lists need
//   eml/                  one RFC 5322 file per message (bodies)
//   attachments/, secrets/
//   recovered/            message files a crash left unnamed by the index
// Every operation runs on the UI thread; jobs on other threads work on
// copies and hand results back. This header opens and closes the store and
// saves it; the others it includes hold the tables, the files, the trace
// log, queries, message JSON, actions, rules, accounts, the user's other
// records, and import and export.
#pragma once

#include "EMStoreAccounts.h"
#include "EMStoreActions.h"
#include "EMStoreCompose.h"
#include "EMStoreDemo.h"
#include "EMStoreFiles.h"
#include "EMStoreImportExport.h"
#include "EMStoreMessageJson.h"
#include "EMStoreOrganiser.h"
#include "EMStoreQuery.h"
#include "EMStoreRules.h"
#include "EMStoreSync.h"
#include "EMStoreTables.h"
#include "EMStoreTraces.h"
#include "ZString.h"

namespace EMStore {

// Opens the store at `dataRoot`, or at the default root for null or "":
// the folder "BrenlowMail" of the local data folder (made with its parents),
// else of a private per-user folder in the temporary folder. Resets the
// tables, loads both files and saves once. A settings file or index that
// exists but does not load whole is moved aside to "<name>.broken-<unix
// time>" first, never saved over; a missing settings file starts the
// defaults and leaves the index and the message files as they are. What
// writes cut short by a crash left is put right: the store's temporary
// files are removed and, after an index that loaded whole while no damaged
// index is kept aside, message files no index line names move to
// "recovered/"; files of "recovered/" that a loaded message names move
// back. The files of the demo accounts' mail are removed. A sealed secret
// that does not open is kept as it is and its account's status asks for it
// again. GetOpenReport tells what happened. False when the root cannot be
// used (the store stays as it was). Called again without a root while
// open, nothing happens; with a root, the store is opened anew there.
bool Init(const char* dataRoot);
// Saves, wipes the account secrets and frees every table.
void Shutdown();
bool IsOpen();
// One line per file the last Init set aside, per sealed secret it could
// not open, for the message files it moved to or back from "recovered/",
// and one when its save failed; empty when all went well. For the log.
void GetOpenReport(ZString& out);
// The same lines in plain words for the user: what was kept aside, how
// many messages, and where.
void GetOpenNotices(ZString& out);

// Stores the code ("zh", "en"; anything else follows the system), switches
// the i18n language and saves. False for null or "".
bool SetLanguage(const char* code);
void GetLanguage(ZString& out);

// Writes every record kind into the settings file and rewrites the message
// index; a file whose content did not change is not written again. True
// when both files hold the store's state afterwards; otherwise false with
// an error text, and the next save tries again.
bool Save(ZString* error = nullptr);
// Reads the records back after a reset; only Init calls it.
void Load();

} // namespace EMStore
