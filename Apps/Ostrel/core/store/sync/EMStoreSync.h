// Mail fetched by a sync job enters the store here: the UIDs the job may
// skip, and the booking of what it fetched.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSyncJob.h"
#include "ZBytes.h"
#include "ZString.h"

namespace EMStore {

// The IMAP UIDs of the account's inbox messages (remote folder "INBOX" or
// none) under the UIDVALIDITY GetKnownUidValidity gives (or unknown), each
// once, highest first, at most `capacity`: with more stored messages than
// room, the job still knows the newest. UIDs of other folders or of an
// earlier UIDVALIDITY are left out: the job would take them for inbox
// messages it holds. 0 for an empty id, a null array or capacity below 1.
int32_t GetKnownImapUids(const char* accountId, uint32_t* out, int32_t capacity);
// The UIDVALIDITY of the account's most recently stored inbox message that
// has one; 0 when none has. The sync job gets it with the known UIDs.
uint32_t GetKnownUidValidity(const char* accountId);
// The inbox messages GetKnownImapUids lists, as a UIDVALIDITY reset pairs
// them with the server's: UID, size, Message-ID digest, the store's id and
// the path of its file; with them, as UID 0, the inbox messages an earlier
// reset left without a UID (a Message-ID or header block they share proves
// no pair), with their file's size and digest when the store holds them
// (WaitingFileDigest); at most capacity.
int32_t GetKnownEnvelopes(const char* accountId, EMKnownEnvelope* out, int32_t capacity);
// After a UIDVALIDITY reset (the job's EMSyncState): the account's inbox
// messages under oldValidity (or unknown) take their new UID from pairs
// (old UID, new UID; pairCount pairs) and newValidity; one without a pair
// keeps its record but loses its UID (imapUid 0, uid "imap-lost-" + the
// old UID), so that no action reaches another message by it, until
// AdoptByBytes gives it one. Returns how many lost their UID.
int32_t RenumberInbox(const char* accountId, uint32_t oldValidity, uint32_t newValidity,
                      const uint32_t* pairs, int32_t pairCount);
// After a sync job (and RenumberInbox): the file sizes and digests the job
// read (envelopes marked `read`) go to the account's records still waiting
// for a UID without them, in their uid text ("imap-lost-" + old UID + "-"
// + size + "-" + digest), which the index keeps: each file is read once
// per reset, a store opened again included.
void KeepWaitingDigests(const char* accountId, const EMKnownEnvelope* envelopes, int32_t count);
// Fetched inbox messages (with an IMAP UID, remote folder INBOX) that
// held[] does not mark, whose bytes (raw, same order) are exactly the file
// of an inbox message of the account that a reset left without a UID: that
// record takes their UID, UIDVALIDITY and uid text, one record per message,
// and they are marked held. Records are found by the fetched bytes' digest
// among those KeepWaitingDigests gave one (one without one waits for a
// sync to read its file), and only the one found is read to compare.
// Returns how many records took one.
int32_t AdoptByBytes(const ZString& accountId, const EMMessage* in, const ZBytes* raw,
                     int32_t count, bool* held);
// Whether the message was on the server and lost its UID in a reset.
bool HasLostServerUid(const EMMessage& message);
// A message that lost its UID in a reset, with its file's size and digest
// (EMProtocol::FileDigest) as KeepWaitingDigests kept them; false for any
// other, or one waiting without them.
bool WaitingFileDigest(const EMMessage& message, uint64_t* size, EMMailDigest* digest);

// The POP3 uids ("pop3-uidl-" + UIDL, or "pop3-head-" + header digest from
// a server without UIDL) of the account's messages in any folder, in store order, at most
// `capacity`; a POP3 sync skips these. 0 for an empty id, a null array or capacity below 1.
int32_t GetKnownPop3Uids(const char* accountId, ZString* out, int32_t capacity);
// Fetched messages keyed by header digest ("pop3-head-", EMPop3Keys.h)
// give that key to a stored message of the account whose file holds the
// same mail (the same header block; for a look-alike keyed by its whole
// bytes, the same bytes) under the older POP3 keys ("pop3-" + Message-ID,
// "pop3-seq-") or, for a look-alike, under the bare or a numbered key of
// its header digest; unless one already has it.
void AdoptPop3HeadKeys(const ZString& accountId, const EMMessage* in, int32_t count);

// Books the fetched messages of the account and returns how many were
// added. The trace is logged first. Unless `demo`, a message the account
// already holds is skipped, by the first key the fetched message has: an
// IMAP UID (a stored message with the same remote folder, UID and
// UIDVALIDITY, 0 on either side matching any), else the uid text (a stored
// POP3 message with the same uid), else the Message-ID; and one whose
// bytes a record left without a UID by a reset holds gives it its UID
// (AdoptByBytes) instead of being stored again. Each added message gets a new id,
// the thread "thr-" and its thread key, "INBOX" when it names no folder,
// the rules, and its file: the raw bytes given for it (`raw` may be null,
// an entry may be empty), else one written from the record; demo messages
// come in unread and harvest no contact. At 50,000 stored messages the rest
// is dropped and *error (optional) says so. The account's lastSyncSec and
// lastStatus (the trace's summary) are set; recounts and saves.
int32_t IngestSyncedMessages(const char* accountId, const EMMessage* messages, int32_t count,
                             const EMProtoTrace& trace, bool demo, const ZBytes* raw,
                             ZString* error = nullptr);

// A sync of the account that failed (after whatever it fetched whole was
// booked): lastSyncSec becomes now and lastStatus "同步失败：" with the
// error, so the account's last result is this failure, not an earlier
// success. Saves; nothing for an unknown id.
void NoteSyncFailure(const char* accountId, const char* error);

// A sync whose messages did not all fit (the store full, no memory): the
// ingest's error, non-empty, becomes the sync's failure text (*out), noted
// as the account's last result; the rest stays on the server for the next
// sync. False, and nothing noted, for an empty error.
inline constexpr char kEMTextSyncNotKept[] =
    "新邮件未能全部保存，其余留在服务器上，下次同步再试：%s";
bool NoteUnkeptMail(const char* accountId, const ZString& ingestError, ZString* out);

// A whole sync of the stored account on the calling thread: the sync job
// (simulated for demo accounts, with one generated message), then the
// ingest of what it fetched, with the server's bytes as the files. *outJson
// (optional) is the page's answer. False with the error text for an empty
// or unknown account id, a failed job (its trace is still logged) or mail
// that did not all fit (NoteUnkeptMail).
bool SyncAccountNow(const char* accountId, int32_t* outCount, ZString* outJson, ZString* error);

} // namespace EMStore
