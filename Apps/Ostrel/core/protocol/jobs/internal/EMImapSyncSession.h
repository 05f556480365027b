// One real IMAP sync's connection and what it learnt, shared by the steps
// of the conversation (EMSyncImap.cpp) and the fetch loop (EMSyncFetch.cpp).
#pragma once

#include <cstdint>

#include "EMSyncJob.h"
#include "ZArray.h"
#include "ZIMAPClient.h"
#include "ZString.h"

class EMMailChannel;

struct EMImapSyncSession {
    EMImapSyncSession(EMSyncJobContext& c, EMMailChannel& ch) : context(c), channel(ch) {}
    ~EMImapSyncSession() { paired.FreeData(); }
    EMSyncJobContext& context;
    EMMailChannel& channel;
    ZIMAPClient engine;
    ZString capabilities; // as the login's completion gave them
    uint32_t uidValidity = 0;
    bool reset = false; // the mailbox's UIDVALIDITY differs from the known one
    ZArray paired = {}; // after a reset: old UID, new UID of stored messages
    int32_t knownCount = 0;
};

// After the server closed the connection amid the fetches: a fresh engine,
// the opening again and SELECT INBOX. False when any step fails or the
// mailbox's UIDVALIDITY is no longer the one the UIDs belong to; the
// channel is then closed and the step's text is in the transcript only.
bool EMImapReopen(EMImapSyncSession& s);

// Newest first, up to capacity of the UIDs (ascending) that the store does
// not hold. A message the server refuses or cannot serve is skipped and
// named; when the server closes the connection, it is opened again and the
// others are fetched. False with the context's error set when any wanted
// message did not arrive (those that arrived whole stay counted); the
// channel is closed when it can no longer be used.
bool EMImapFetchNew(EMImapSyncSession& s, const ZArray& uids);

// After the conversation: the size and digest of the file of every stored
// message the sync leaves waiting for a UID (one an earlier reset left,
// and after this reset every one without a pair) that the store does not
// hold them for, each read once on the job's thread. A cancelled job
// stops, and hands on none of the messages it fetched, since any of them
// could be one whose file it left unread; a later sync reads the rest and
// fetches them again.
void EMReadWaitingFiles(EMImapSyncSession& s);
