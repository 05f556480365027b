#include "EMRemoteActionList.h"

#include "EMJob.h"
#include "EMStore.h"

namespace {

const char* const kServerSideActions[] = {
    "MARK_READ",    "MARK_UNREAD",      "STAR",      "UNSTAR",        "MOVE_FOLDER",
    "DELETE_TRASH", "DELETE_PERMANENT", "MARK_SPAM", "MARK_NOT_SPAM",
};

} // namespace

bool EMBridge::IsServerSideAction(const char* action) {
    ZString wanted = ZString::FromCString(action != nullptr ? action : "");
    for (const char* name : kServerSideActions) {
        if (wanted.Equals(ZString::FromCString(name))) return true;
    }
    return false;
}

bool EMBridge::FillRemoteAction(const EMMessage& message, const char* action, const char* argument,
                                EMRemoteAction* out) {
    if (message.imapUid == 0) return false;
    EMAccount account;
    if (!EMStore::FindAccount(message.accountId.CStr(), &account)) return false;
    if (account.recvProto != kEMRecvImap) return false;
    EMAccount::Assign(out->account, account);
    if (message.remoteFolder.IsEmpty())
        out->remoteFolder.AssignCString("INBOX");
    else
        out->remoteFolder = message.remoteFolder;
    out->imapUid = message.imapUid;
    out->imapUidValidity = message.imapUidValidity;
    out->action.AssignCString(action);
    out->argument.AssignCString(argument != nullptr ? argument : "");
    return true;
}
