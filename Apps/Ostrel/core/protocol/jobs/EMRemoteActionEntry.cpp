// The entries of the remote-action and append jobs: the early answers, then
// the coroutine in the job frame.
#include "EMAccount.h"
#include "EMNetworkError.h"
#include "EMRemoteAction.h"

namespace {

const char* Or(const char* text, const char* fallback) {
    return text && text[0] ? text : fallback;
}

// Shared end of both entries. The context lives on the caller's stack, and its ok and error are
// read as soon as RunJob returns.
bool Run(int32_t kind, EMActionJobContext& context, ZString* error) {
    const EMAccount& account = *context.frame.account;
    if (!EMProtocol::CheckServerHost(account.recvHost.CStr(), error)) return false;
    // RemoteActionCoroutine casts this pointer back to EMActionJobContext, so it must be set
    // before the job runs.
    context.frame.job = &context;
    bool ok = EMProtocol::RunJob(kind, &context.frame, EMProtocol::RemoteActionCoroutine, nullptr,
                                 nullptr);
    // The caller's error is left alone on success.
    if (!ok && error) *error = context.frame.error;
    return ok;
}

} // namespace

bool EMProtocol::RunRemoteAction(const EMAccount& account, const char* folder, uint32_t uid,
                                 const char* action, const char* argument, ZString* error,
                                 uint32_t uidValidity) {
    // These refusals come before the demo check, so a demo account also gets false for UID 0, and
    // error stays unwritten.
    if (account.recvProto != kEMRecvImap || uid == 0 || !action || !action[0]) return false;
    if (IsSimulatedAccount(&account, account.recvHost.CStr())) return true;
    EMActionJobContext context;
    context.frame.account = &account;
    context.folder.AssignCString(Or(folder, "INBOX"));
    context.uid = uid;
    context.uidValidity = uidValidity;
    context.action.AssignCString(action);
    // Empty is fine for the other actions, since MOVE_FOLDER alone reads its target from here.
    context.argument.AssignCString(argument ? argument : "");
    return Run(kEMJobAction, context, error);
}

bool EMProtocol::AppendToSent(const EMAccount& account, const char* folderId, const ZBytes& message,
                              const char* flags, ZString* error) {
    if (account.recvProto != kEMRecvImap || message.Size() <= 0) return false;
    if (IsSimulatedAccount(&account, account.recvHost.CStr())) return true;
    EMActionJobContext context;
    context.frame.account = &account;
    // Makes the coroutine append instead of acting on a UID, which stays 0 here.
    context.appendMode = true;
    // In append mode the argument is the folder id, which the coroutine turns into the server's
    // mailbox name.
    context.argument.AssignCString(Or(folderId, "SENT"));
    context.message = message;
    context.flags.AssignCString(Or(flags, "\\Seen"));
    return Run(kEMJobAppend, context, error);
}
