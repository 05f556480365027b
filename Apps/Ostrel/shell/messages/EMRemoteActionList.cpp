/*
 * Decides which local actions the IMAP server also receives, and builds the record of one such
 * action for one message. Names must match an entry of the fixed list exactly. The record carries
 * its own copy of the account and the message's server data, so it can be used after the store has
 * changed.
 */
#include "EMRemoteActionList.h"

#include "EMJob.h"
#include "EMStore.h"
#include "EMStoreSync.h"

namespace {

constexpr char kEMTextNoServerCopy[] =
    "服务器上的收件箱已重新编号，这封邮件在服务器上已找不到，操作只在本地执行";

const char* const kServerSideActions[] = {
    "MARK_READ",    "MARK_UNREAD",      "STAR",      "UNSTAR",        "MOVE_FOLDER",
    "DELETE_TRASH", "DELETE_PERMANENT", "MARK_SPAM", "MARK_NOT_SPAM",
};

} // namespace

bool EMBridge::IsServerSideAction(const char* action) {
    // A null action becomes empty text, which matches no entry.
    ZString wanted = ZString::FromCString(action != nullptr ? action : "");
    for (const char* name : kServerSideActions) {
        if (wanted.Equals(ZString::FromCString(name))) return true;
    }
    return false;
}

bool EMBridge::FillRemoteAction(const EMMessage& message, const char* action, const char* argument,
                                EMRemoteAction* out) {
    bool lost = EMStore::HasLostServerUid(message);
    // A UID of 0 leaves nothing to address on the server, unless the message lost its UID; that
    // case goes on and is filled as refused.
    if (message.imapUid == 0 && !lost) return false;
    EMAccount account;
    if (!EMStore::FindAccount(message.accountId.CStr(), &account)) return false;
    if (account.recvProto != kEMRecvImap) return false;
    // All checks stand before the first write, so a false return leaves out untouched and the
    // caller can use it for the next message.
    EMAccount::Assign(out->account, account);
    out->messageId = message.id;
    out->subject = message.subject;
    // Its old UID may name another message now: refused, and said so.
    if (lost) out->error.AssignCString(kEMTextNoServerCopy);
    if (message.remoteFolder.IsEmpty())
        out->remoteFolder.AssignCString("INBOX");
    else
        out->remoteFolder = message.remoteFolder;
    out->imapUid = message.imapUid;
    // An IMAP UID is only meaningful together with the UIDVALIDITY it was given under, so both
    // travel together.
    out->imapUidValidity = message.imapUidValidity;
    out->action.AssignCString(action);
    out->argument.AssignCString(argument != nullptr ? argument : "");
    return true;
}
