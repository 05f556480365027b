// The store's record tables: limits (EMStoreLimits.h), the built-in
// defaults, ids, folder counters, getters and the per-table operations.
// Pointers returned by Append stay valid until the table next grows or
// shrinks. Lookups compare ids byte for byte, first match in table order.
#pragma once

#include <cstdint>

#include "EMAccount.h"
#include "EMContact.h"
#include "EMEvent.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMStoreLimits.h"
#include "EMStoreRecords.h"
#include "ZString.h"

namespace EMStore {

// Wipes the account secrets, empties every table (arrays kept), reads the
// id counter from the settings (at least 2000) and seeds the eight system
// folders, the four default tags and the template "tpl-none". Always true.
bool ResetToDefaults();
// Recomputes unreadCount and totalCount of every folder in one pass over
// the messages. "STARRED" counts starred messages outside Trash and Spam,
// "TODO" todo messages outside Trash, any other folder its own messages.
void RecountFolders();
// For a change of a few messages instead of a recount: true while the
// counters are current (the message and folder tables have the sizes of the
// last recount) and `changed` messages are few beside the table. Then each
// changed message's share is taken away before the change (sign -1) and
// added after it (sign 1).
bool CountersMoveFor(int32_t changed);
void CountMessage(const EMMessage& m, int32_t sign);
// change(m) on one message, the counters kept right: by its share when they
// allow, by a recount otherwise.
template <class Change>
void ChangeCountedMessage(EMMessage& m, Change change) {
    bool move = CountersMoveFor(1);
    if (move) CountMessage(m, -1);
    change(m);
    if (move)
        CountMessage(m, 1);
    else
        RecountFolders();
}

// A new record id: the counter goes up by one and the id is
// "<prefix>-<counter>" (prefixes "acc", "msg", "fld", "ct", "ev", "rule",
// "sig", "tag"). The next Save persists the counter; Init raises it past
// every loaded "msg-<n>" id. A "msg" or "acc" id whose message or secret
// file already exists is passed over, so a new record never takes over a
// file left by another.
void NewId(ZString& out, const char* prefix);
// The folder, contact, event and rule ids of the demo workspace that are
// never persisted: "fld-arch", "fld-finance", "fld-security", "ct-"/"ev-"
// ids of at most 4 bytes and "rule-" ids of at most 6 bytes.
bool IsDemoRecordId(const char* id);
// "msg-100" ids of at most 8 bytes (the demo messages): never in the index.
bool IsDemoMessageId(const char* id);
// "acc-work", "acc-vip", "acc-pop3".
bool IsDemoAccountId(const char* id);
// "sig-work", "sig-compact", "sig-en".
bool IsBuiltInSignatureId(const char* id);

// Getters: copies, nothing changes.
void GetDataRootDir(ZString& out);
// The folder the user's .eml exports go to (exports/), never the message
// files' own: a user may tidy it.
void GetEmlExportDir(ZString& out);
// The folder of the message files (eml/), where a send keeps its copy.
void GetMessageFileDir(ZString& out);
void GetAttachmentCacheDir(ZString& out);
int32_t GetAccountCount();
int32_t GetContactCount();
int32_t GetMessageCount();
// The first account with exactly this id, copied with its secrets when out
// is given. False for null or "" or no match.
bool FindAccount(const char* id, EMAccount* out);
// False for a null out or an index outside the table.
bool GetAccountAt(int32_t index, EMAccount* out);
bool GetContactAt(int32_t index, EMContact* out);

// Table operations. Reserve: room for `needed` records (false beyond the
// limit or without memory). Append: a default record at the end, or null
// when the table is full (its limit) or cannot grow. RemoveAt: later
// records move down; an index outside the table does nothing. Clear:
// releaseStorage frees the array, otherwise the array stays for reuse.
bool ReserveAccounts(int32_t needed);
EMAccount* AppendAccount();
void RemoveAccountAt(int32_t index);
void ClearAccounts(bool releaseStorage);

EMFolder* AppendFolder();
void RemoveFolderAt(int32_t index);
void ClearFolders(bool releaseStorage);

bool ReserveTags(int32_t needed);
EMTag* AppendTag();
void ClearTags(bool releaseStorage);

bool ReserveMessages(int32_t needed);
EMMessage* AppendMessage();
void RemoveMessageAt(int32_t index);
void ClearMessages(bool releaseStorage);

bool ReserveRules(int32_t needed);
EMRule* AppendRule();
void RemoveRuleAt(int32_t index);
void ClearRules(bool releaseStorage);

bool ReserveSignatures(int32_t needed);
EMSignature* AppendSignature();
void RemoveSignatureAt(int32_t index);
void ClearSignatures(bool releaseStorage);

bool ReserveTemplates(int32_t needed);
EMTemplate* AppendTemplate();
void ClearTemplates(bool releaseStorage);

bool ReserveContacts(int32_t needed);
EMContact* AppendContact();
void RemoveContactAt(int32_t index);
void ClearContacts(bool releaseStorage);

bool ReserveEvents(int32_t needed);
EMEvent* AppendEvent();
void RemoveEventAt(int32_t index);
void ClearEvents(bool releaseStorage);

bool ReserveProtoTraces(int32_t needed);
void RemoveProtoTraceAt(int32_t index);

} // namespace EMStore
