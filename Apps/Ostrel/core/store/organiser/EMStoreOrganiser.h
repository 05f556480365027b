// The user's records beside the mail: address book, calendar, signatures,
// stationery templates, user folders and tags; their save, delete and list
// operations and the vCard import.
//
// Saves share one pattern. A record with an empty id is new and gets a fresh
// "<prefix>-<n>" id; a record whose id is stored replaces the first record
// with that id, every field. Refused with an error text, nothing changed
// and no id spent: a non-empty id that names no stored record, a missing
// required field (the loader would drop such a record at the next start),
// a new record when the table is full. Every change is saved before the
// call returns; *outId (optional) receives the id. Deletes remove the first
// record with the id (false for null, "" or no match) and save.
#pragma once

#include <cstdint>

#include "EMContact.h"
#include "EMEvent.h"
#include "EMStoreRecords.h"
#include "ZString.h"

namespace EMStore {

// Contacts ("ct", 10000): email required; avatarColor defaults to
// "#2563EB", groupName to "研发团队". interactionCount and
// lastInteractionSec are the caller's.
bool SaveContact(const EMContact& contact, ZString* outId, ZString* error = nullptr);
bool DeleteContact(const char* id);
// [{"id":...,"name":...,...,"interactionCount":n},...] in table order. A
// contact is listed when the filter is null, "" or "ALL", or "VIP" and the
// contact is one, or equals its groupName exactly; and when the keyword is
// null or "" or name, email, company or department contains it ignoring
// case (the keyword prepared once for the whole book). interactionCount:
// the messages whose sender or one of whose To addresses is the contact's
// address (whole, ignoring case), or the stored count when no message has
// it.
void GetContactsJson(ZString& out, const char* groupFilter, const char* keyword);
// Adds the cards of a vCard text that have an address no stored contact
// has (ignoring case), in the group "导入联系人" unless the card names one.
// At most kEMMaxContactsPerImport (256) new ones per import and
// kEMMaxContacts (10000) in all. *outSkipped (optional): cards whose
// address is already known or was met on an earlier card of the text
// (imported or left out), and cards that have none or never end.
// *outRefused (optional): new addresses whose cards a limit kept out;
// *outBookFull (optional): how many of them the address book has no room
// left for; the others wait for the same file's next imports. unicodeMarked:
// the file's byte-order mark said it is Unicode (EMMime::DecodeTextFile), so its
// plain values are read as characters whatever CHARSET they name.
// Saves when any was added; returns how many were.
int32_t ImportContactsVCard(const char* text, int32_t* outSkipped, int32_t* outRefused = nullptr,
                            int32_t* outBookFull = nullptr, bool unicodeMarked = false);

// Calendar events ("ev", 5000): title required; uid defaults to
// "<id>@<mail domain>". Events are told apart by id alone: a save with an
// id replaces that event and no other (two events may share a UID), one
// without an id adds an event, made here unless the record says it came
// from outside. A replaced event keeps what only the store knows of it:
// its uid, the version of the invitation it holds (sequence, stampSec;
// only an answer to a newer invitation changes it) and where it came from
// (origin, sourceMessageId, uidGiven).
bool SaveEvent(const EMEvent& event, ZString* outId, ZString* error = nullptr);
bool DeleteEvent(const char* id);
// [{"id":...,...,"color":...,"icsText":...},...] in table order, icsText
// the event as an iCalendar REQUEST.
void GetEventsJson(ZString& out);

// Signatures ("sig", 128): name required.
bool SaveSignature(const EMSignature& signature, ZString* outId, ZString* error = nullptr);
bool DeleteSignature(const char* id);
// {"signatures":[...],"templates":[...]} in table order.
void GetSignaturesAndTemplatesJson(ZString& out);

// Tags ("tag", 256): name required; color defaults to "#2563EB". Deleting a
// tag leaves its id in the tag lists of messages.
bool SaveTag(const EMTag& tag, ZString* outId, ZString* error = nullptr);
bool DeleteTag(const char* id);

// A user folder "fld-<n>" shared by all accounts, named `name` in both
// languages, coloured `color` ("#2563EB" for null or ""), ordered after the
// others (its place in the table + 200). Refused for an empty name or when
// 512 folders exist. Recounts and saves.
bool CreateFolder(const char* name, const char* color, ZString* outId, ZString* error = nullptr);
// Removes the first folder with the id when it is a user folder (false for
// the system folders) and saves. Its messages stay where they are: they
// show in no folder view, but under "ALL_MAIL" and in contact and tag views.
bool DeleteFolder(const char* id);

} // namespace EMStore
