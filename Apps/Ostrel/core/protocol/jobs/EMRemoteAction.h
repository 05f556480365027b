// Two small IMAP jobs that keep the server in step with what the user did
// locally: one message action (flags, move, delete) on one UID in one
// mailbox, and APPEND of a sent message into the Sent mailbox. Both run
// RemoteActionCoroutine in the job frame; demo accounts succeed at once.
//
// A move is one UID MOVE where the server has MOVE, else UID COPY and the
// delete; a target the server lacks (NO [TRYCREATE]) is created and the
// copy tried once more; a failed copy or move deletes nothing. The delete is UID STORE
// +FLAGS.SILENT (\Deleted) and, with UIDPLUS, UID EXPUNGE of that UID only;
// without UIDPLUS a plain EXPUNGE only when UID SEARCH DELETED finds no
// other flagged message, else the message stays flagged and the job fails
// saying it awaits an expunge. A move or copy into the mailbox the
// message is in sends nothing (the server would renumber it). An
// action whose message's UIDVALIDITY differs from the mailbox's changes
// nothing: the UID may name another message now.
#pragma once

#include <cstdint>

#include "EMJobFrame.h"
#include "ZBytes.h"
#include "ZString.h"

struct EMAccount;

struct EMActionJobContext {
    EMJobContext frame;       // loop, token, account, error, ok
    ZString folder;           // mailbox to SELECT for an action
    uint32_t uid = 0;         // the message's UID
    uint32_t uidValidity = 0; // the message's UIDVALIDITY, 0: unchecked
    ZString action;           // action name
    ZString argument;         // target folder id (move; append: the Sent id)
    ZBytes message;           // the message to append
    ZString flags;            // flags of the appended message
    bool appendMode = false;
};

namespace EMProtocol {

// Applies action ("MARK_READ", "MARK_UNREAD", "STAR", "UNSTAR",
// "MOVE_FOLDER", "DELETE_TRASH", "MARK_SPAM", "MARK_NOT_SPAM",
// "DELETE_PERMANENT") to uid in folder (null or empty: INBOX). False at
// once for a POP3 account, UID 0 or no action; true at once for a demo
// account. uidValidity (0: unchecked) must match the mailbox's.
bool RunRemoteAction(const EMAccount& account, const char* folder, uint32_t uid, const char* action,
                     const char* argument, ZString* error, uint32_t uidValidity);

// APPEND of message into the mailbox of folderId (null or empty: "SENT")
// with flags (null or empty: "\Seen"). False at once for a POP3 account or
// no bytes; true at once for a demo account.
bool AppendToSent(const EMAccount& account, const char* folderId, const ZBytes& message,
                  const char* flags, ZString* error);

// The body of both jobs; frame.job must point at the EMActionJobContext.
void RemoteActionCoroutine(EMJobContext* frame);

} // namespace EMProtocol
