// What the sync's paths share: turning fetched bytes into an output record,
// and the simulated dialogues run by SyncAccount.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZString.h"

struct EMAccount;
struct EMMessage;
struct EMProtoTrace;
struct EMSyncState;
struct EMSyncJobContext;

// Parses bytes into a fresh record with accountId, folderId "INBOX" and the
// spam fields (sender neither white- nor black-listed). False for empty or
// unparsable bytes.
bool EMParseSyncedMessage(const ZBytes& bytes, const EMAccount& account, EMMessage* out);

// Moves message into the context's next slot (and the raw bytes beside it
// when the caller asked for them); count + 1. False when there is no room.
bool EMKeepSyncedMessage(EMSyncJobContext& context, EMMessage& message, const ZBytes& bytes);

// The in-memory dialogues with the in-process servers (payload may be null
// or empty: an empty inbox). False with the text in *error and no trace.
bool EMSimulatedImapSync(EMSyncJobContext& context, const ZBytes* payload, EMProtoTrace* trace,
                         ZString* error, int64_t startMs);
bool EMSimulatedPop3Sync(EMSyncJobContext& context, const ZBytes* payload, EMProtoTrace* trace,
                         ZString* error, int64_t startMs);

class EMMailChannel;

// The real conversations of SyncCoroutine, inside the job. They set the
// context's error on failure, close the channel and say whether the inbox
// was read; summary and ok are the caller's.
bool EMImapSync(EMSyncJobContext& context, EMMailChannel& channel);
bool EMPop3Sync(EMSyncJobContext& context, EMMailChannel& channel);

// Whether uid is in the sorted array (binary search).
bool EMSortedHas(const uint32_t* sorted, int32_t count, uint32_t uid);
