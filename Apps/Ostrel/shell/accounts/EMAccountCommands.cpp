/*
 * Serves the page's account commands. The plain ones ask the store or the protocol code and answer
 * at once with JSON. Testing and syncing instead build an EMJob, fill in what it needs from the
 * store, and hand it to StartSlottedJob; the answer comes later, when the bridge finds the job
 * done. Until that hand-over the command owns the job and must delete it on an early return.
 * Account and preset text is escaped before it goes into the JSON, while the bootstrap goes in raw
 * because it is JSON already.
 */
#include "EMAccountCommands.h"

#include "EMAccountArgs.h"
#include "EMBridge.h"
#include "EMCommandReply.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMMimeWriter.h"
#include "EMNetworkError.h"
#include "EMProtocolDiagnostics.h"
#include "EMProviderPresets.h"
#include "EMStore.h"
#include "EMStoreSync.h"
#include "ZJson.h"
#include "ZTime.h"

namespace {

void Escaped(ZString& out, const ZString& text) {
    ZJsonEscapeText(out, text);
}

// A saved account tested with empty secrets borrows the stored ones, but
// only for the very servers, user and proxy they were saved for.
bool BorrowStoredSecrets(EMAccount& test, ZString* error) {
    if (test.id.IsEmpty()) return true;
    if (!test.passwordOrToken.IsEmpty() && !test.proxyPassword.IsEmpty()) return true;
    EMAccount stored;
    // An id the store does not know has no secrets to lend; the test goes on with what was typed.
    if (!EMStore::FindAccount(test.id.CStr(), &stored)) return true;
    // This check has to stay ahead of the two copies below; after them, the stored password would
    // already be in the account under test.
    if (!EMBridge::SameServersAndUser(test, stored)) {
        error->AssignCString("服务器、用户名或代理设置已更改，请重新输入密码后再测试");
        return false;
    }
    // Each secret is filled on its own, so a typed password is kept when only the proxy password
    // comes from the store.
    if (test.passwordOrToken.IsEmpty()) test.passwordOrToken = stored.passwordOrToken;
    if (test.proxyPassword.IsEmpty()) test.proxyPassword = stored.proxyPassword;
    return true;
}

// The one message the in-process server delivers to a demo sync.
void FillDemoPayload(EMJob* job) {
    const EMAccount& a = job->account;
    const char* host = a.recvHost.IsEmpty() ? "mail.server" : a.recvHost.CStr();
    EMMessage m;
    // The same sender and Message-ID as the store's own demo sync, so the
    // next start tells this made-up mail from the user's.
    EMStore::StartDemoArrival(m, a, host, ZTime::NowUnix());
    ZString::Format(m.subject, "【同步到达】来自 %s 的实时线协议投递验证", host);
    m.textBody.AssignCString("你好！这封邮件通过线协议状态机同步到达。");
    m.htmlBody.AssignCString("<p>你好！这封邮件通过线协议状态机同步到达。</p>");
    job->demoPayload = EMMime::BuildEml(m);
}

// What the sync may skip: for IMAP every inbox UID the store holds for the
// account, with its UIDVALIDITY; for POP3 every POP3 uid it holds.
void FillKnownUids(EMJob* job) {
    // The count is taken for the whole store, not for this account, so one size serves each list
    // below. An empty store leaves the lists unset, as there is nothing to skip.
    int32_t capacity = EMStore::GetMessageCount();
    if (capacity <= 0) return;
    const char* id = job->account.id.CStr();
    // POP3 uids are text and IMAP UIDs are numbers, so the two fill different arrays; the return
    // keeps a POP3 job free of the IMAP lists.
    if (job->account.recvProto == kEMRecvPop3) {
        job->knownPop3Uids = new ZString[capacity];
        job->knownPop3UidCount = EMStore::GetKnownPop3Uids(id, job->knownPop3Uids, capacity);
        return;
    }
    job->knownUids = new uint32_t[capacity];
    job->knownUidCount = EMStore::GetKnownImapUids(id, job->knownUids, capacity);
    job->knownUidValidity = EMStore::GetKnownUidValidity(id);
    job->knownEnvelopes = new EMKnownEnvelope[capacity];
    job->knownEnvelopeCount = EMStore::GetKnownEnvelopes(id, job->knownEnvelopes, capacity);
}

// An unknown or empty id falls back to the first account, so "ENOACC" is left for a store that
// cannot give one.
bool FindSyncAccount(const ZString& id, EMAccount* out) {
    if (EMStore::FindAccount(id.CStr(), out)) return true;
    return EMStore::GetAccountCount() > 0 && EMStore::GetAccountAt(0, out);
}

} // namespace

// For example 0 gives 1, 40 stays 40 and 250 gives 100. The bounds are tested on the 64-bit value,
// so the cast cannot overflow.
int32_t EMBridge::ClampMaxFetch(int64_t requested) {
    return requested < 1 ? 1 : requested > 100 ? 100 : int32_t(requested);
}

void EMBridge::CmdProviders(const char*, ZWebReply* reply, void*) {
    ZString json;
    EMProtocol::ProvidersJson(json);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdAutoDetectProvider(const char* args, ZWebReply* reply, void*) {
    ZString email;
    ZJsonGetString(email, args, "email");
    EMProviderPreset p;
    // Set before detection so that these ports stand where AutoDetectProvider does not write its
    // own.
    p.recvPort = 993;
    p.smtpPort = 465;
    EMProtocol::AutoDetectProvider(email.CStr(), &p);
    ZString id, name, recvHost, smtpHost, notes, json;
    Escaped(id, p.id);
    Escaped(name, p.name);
    Escaped(recvHost, p.recvHost);
    Escaped(smtpHost, p.smtpHost);
    Escaped(notes, p.notes);
    ZString::Format(
        json,
        "{\"ok\":true,\"id\":\"%s\",\"name\":\"%s\",\"recvProto\":%d,\"recvHost\":\"%s\","
        "\"recvPort\":%u,\"recvSecurity\":%d,\"smtpHost\":\"%s\",\"smtpPort\":%u,"
        "\"smtpSecurity\":%d,\"saslMech\":%d,\"notes\":\"%s\"}",
        id.CStr(), name.CStr(), int(p.recvProto), recvHost.CStr(), unsigned(p.recvPort),
        int(p.recvSecurity), smtpHost.CStr(), unsigned(p.smtpPort), int(p.smtpSecurity),
        int(p.saslMech), notes.CStr());
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdSaveAccount(const char* args, ZWebReply* reply, void*) {
    EMAccount account;
    ReadAccountArgs(args, &account);
    if (account.email.IsEmpty()) {
        RejectAndRelease(reply, "EINVAL", "邮箱地址不能为空");
        return;
    }
    ZString id;
    if (!EMStore::SaveAccount(account, &id)) {
        RejectAndRelease(reply, "ESTORE", "保存邮箱账号失败");
        return;
    }
    ZString escaped, bootstrap, json;
    Escaped(escaped, id);
    // Read after the save, so the page's new state includes the account.
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(json, "{\"ok\":true,\"accountId\":\"%s\",\"bootstrap\":%s}", escaped.CStr(),
                    bootstrap.CStr());
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdDeleteAccount(const char* args, ZWebReply* reply, void*) {
    ZString id, json;
    ZJsonGetString(id, args, "id");
    EMStore::DeleteAccount(id.CStr());
    OkWithBootstrap(json);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdTestAccount(const char* args, ZWebReply* reply, void*) {
    EMJob* job = new EMJob;
    job->kind = EMJob::kTest;
    ReadTestAccountArgs(args, &job->account);
    ZString error;
    if (!BorrowStoredSecrets(job->account, &error)) {
        delete job;
        RejectAndRelease(reply, "EPERM", error.CStr());
        return;
    }
    StartSlottedJob(job, *reply);
    // The job answers through its own reply handle, so this one can go now.
    reply->Release();
}

void EMBridge::CmdSyncAccount(const char* args, ZWebReply* reply, void*) {
    // The earlier sync is displaced before the account is looked up, so it stops even when this
    // request is then refused.
    DisplaceSlot(kSyncSlot);
    ZString id;
    ZJsonGetString(id, args, "accountId");
    EMJob* job = new EMJob;
    job->kind = EMJob::kSync;
    if (!FindSyncAccount(id, &job->account)) {
        delete job;
        RejectAndRelease(reply, "ENOACC", "尚未配置邮箱账号");
        return;
    }
    job->demo = EMProtocol::IsSimulatedAccount(&job->account, job->account.recvHost.CStr());
    job->maxFetch = ClampMaxFetch(ZJsonGetInt(args, "maxFetch", 10));
    if (job->demo)
        FillDemoPayload(job);
    else
        FillKnownUids(job);
    StartSlottedJob(job, *reply);
    reply->Release();
}

void EMBridge::CmdProtoTraces(const char*, ZWebReply* reply, void*) {
    ZString json;
    EMStore::GetProtoTracesJson(json);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdRunDiagnostics(const char* args, ZWebReply* reply, void*) {
    ZString id, json;
    ZJsonGetString(id, args, "accountId");
    EMProtocol::RunFullProtocolDiagnosticsJson(json, id.CStr());
    ResolveAndRelease(reply, json);
}

// Answers with the bare bootstrap, not wrapped in an ok object as after saving an account.
void EMBridge::CmdResetDemo(const char*, ZWebReply* reply, void*) {
    EMStore::ProvisionDemoWorkspace();
    ZString json;
    EMStore::GetBootstrapJson(json);
    ResolveAndRelease(reply, json);
}
