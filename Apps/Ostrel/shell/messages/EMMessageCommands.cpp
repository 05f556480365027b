/*
 * Turns the page's mail commands into store calls and answers them from the store. Arguments are
 * read by key from the JSON text, and defaults are filled in here. Where a change also concerns
 * the IMAP server, the push is built from the message before the store changes, and its job starts
 * only afterwards. When a job is given the reply, the command drops its own reference and leaves
 * the answer to the job; otherwise it answers and releases the reply before returning.
 */
#include "EMMessageCommands.h"

#include "EMBridge.h"
#include "EMCommandReply.h"
#include "EMCompose.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMReceiptJobs.h"
#include "EMRemoteActionList.h"
#include "EMStore.h"
#include "ZFileSystem.h"
#include "ZJson.h"
#include "ZPath.h"

namespace {

ZString Arg(const char* args, const char* key) {
    ZString value;
    ZJsonGetString(value, args, key);
    return value;
}

void OrDefault(ZString& value, const char* fallback) {
    if (value.IsEmpty()) value.AssignCString(fallback);
}

// Ids separated by '|' or ',', trimmed, empty ones skipped.
int32_t SplitIds(const ZString& list, ZString* ids, int32_t capacity) {
    int32_t count = 0;
    int32_t start = 0;
    // Runs one step past the last character so that the end of the text closes the last piece: "a|
    // b,,c" gives a, b and c. Scanning stops once capacity ids are found, and duplicates are kept.
    for (int32_t i = 0; i <= list.Length() && count < capacity; ++i) {
        if (i < list.Length() && list.CStr()[i] != '|' && list.CStr()[i] != ',') continue;
        ZString piece = ZString::FromData(list.CStr() + start, i - start);
        piece.Trim();
        if (!piece.IsEmpty()) ids[count++] = piece;
        start = i + 1;
    }
    return count;
}

void StartSingleSend(EMCompose& compose, ZWebReply* reply) {
    EMBridge::StartSendJob(compose, EMJob::kSingleSend, *reply);
    reply->Release();
}

} // namespace

void EMBridge::CmdBootstrap(const char*, ZWebReply* reply, void*) {
    ZString json;
    EMStore::GetBootstrapJson(json);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdQueryMessages(const char* args, ZWebReply* reply, void*) {
    EMMessageQuery q;
    q.accountId = Arg(args, "accountId");
    // An empty folder, scope or sort order gets a default here; the other text filters are passed
    // on empty.
    q.folderId = Arg(args, "folderId");
    OrDefault(q.folderId, "INBOX");
    q.tagId = Arg(args, "tagId");
    q.contactEmail = Arg(args, "contactEmail");
    q.searchKeyword = Arg(args, "searchKeyword");
    q.searchScope = Arg(args, "searchScope");
    OrDefault(q.searchScope, "ALL");
    q.unreadOnly = ZJsonGetBool(args, "unreadOnly", false);
    q.starredOnly = ZJsonGetBool(args, "starredOnly", false);
    q.hasAttachmentOnly = ZJsonGetBool(args, "hasAttachmentOnly", false);
    q.todoOnly = ZJsonGetBool(args, "todoOnly", false);
    q.groupByThread = ZJsonGetBool(args, "groupByThread", false);
    q.sortBy = Arg(args, "sortBy");
    OrDefault(q.sortBy, "DATE_DESC");
    q.offset = int32_t(ZJsonGetInt(args, "offset", 0));
    q.limit = int32_t(ZJsonGetInt(args, "limit", 0));
    ZString json;
    EMStore::QueryMessagesJson(json, q);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdMessageDetail(const char* args, ZWebReply* reply, void*) {
    ZString id = Arg(args, "id");
    bool markRead = ZJsonGetBool(args, "markRead", true);
    bool blockImages = ZJsonGetBool(args, "blockExternalImages", true);
    // The push is built from the message as it was, before it is marked.
    EMRemoteAction* push = nullptr;
    EMMessage before;
    // Only a message that was unread before this call is pushed, so opening it again sends nothing
    // to the server.
    if (markRead && EMStore::FindMessage(id.CStr(), &before) && !before.isRead) {
        push = new EMRemoteAction[1];
        // FillRemoteAction can return true with an error set, for a message whose server copy is
        // lost. The detail answer has no place for a refusal, so such a push is dropped here.
        if (!FillRemoteAction(before, "MARK_READ", "", push) || !push->error.IsEmpty()) {
            delete[] push;
            push = nullptr;
        }
    }
    // A receipt that went out after its job was displaced shows as sent.
    EMReceiptJobs::Settle();
    ZString json;
    EMStore::GetMessageDetailJson(json, id.CStr(), markRead, blockImages);
    // Started after the store has marked the message. From here the array belongs to the job,
    // whose destructor frees it.
    if (push != nullptr) StartRemoteActionJob(push, 1);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdRawEml(const char* args, ZWebReply* reply, void*) {
    ZString eml, json;
    EMStore::GetRawEml(eml, Arg(args, "id").CStr());
    RawEmlJson(json, eml);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdBatchUpdate(const char* args, ZWebReply* reply, void*) {
    ZString list = Arg(args, "ids"), action = Arg(args, "action"), argValue = Arg(args, "argValue");
    auto* ids = new ZString[kMaxBatchIds];
    int32_t count = SplitIds(list, ids, kMaxBatchIds);
    EMRemoteAction* pushes = nullptr;
    int32_t pushCount = 0;
    if (count > 0 && IsServerSideAction(action.CStr())) {
        pushes = new EMRemoteAction[count];
        // This must come before BatchUpdateMessages, since a move or a delete changes the records
        // read here. Slots are filled without gaps: FillRemoteAction writes nothing when it
        // returns false, so the next message reuses the slot. If the second of three ids cannot be
        // pushed, the first and third land in slots 0 and 1 and pushCount is 2.
        for (int32_t i = 0; i < count; ++i) {
            EMMessage m;
            if (EMStore::FindMessage(ids[i].CStr(), &m) &&
                FillRemoteAction(m, action.CStr(), argValue.CStr(), &pushes[pushCount]))
                ++pushCount;
        }
    }
    const char* names[kMaxBatchIds];
    for (int32_t i = 0; i < count; ++i)
        names[i] = ids[i].CStr();
    int32_t affected = 0;
    ZString error;
    // A false result counts as a refusal only when error has text. False with an empty error goes
    // on to the normal answer with whatever affected holds.
    bool ok = EMStore::BatchUpdateMessages(names, count, action.CStr(), argValue.CStr(), &affected,
                                           &error);
    // The pointers in names refer to these strings, so they may be freed only after the store
    // call; names must not be used from here on.
    delete[] ids;
    // A refused change stays local and unpushed.
    if (!ok && !error.IsEmpty()) {
        delete[] pushes;
        RejectAndRelease(reply, "ESTORE", error.CStr());
        return;
    }
    if (pushCount > 0) {
        // Answered once the server has taken (or refused) each change.
        StartAnsweredRemoteActionJob(pushes, pushCount, affected, *reply);
        reply->Release();
        return;
    }
    // The array can exist with nothing in it, for example when all the messages belong to accounts
    // that are not IMAP. For a purely local action it is null, which delete[] accepts.
    delete[] pushes;
    ZString bootstrap, json;
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(json, "{\"ok\":true,\"affected\":%d,\"bootstrap\":%s}", int(affected),
                    bootstrap.CStr());
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdUpdateTodo(const char* args, ZWebReply* reply, void*) {
    ZString note = Arg(args, "todoNote");
    // Missing arguments stand for an open to-do: isTodo is true, completed is false and the due
    // time is 0.
    if (!EMStore::UpdateMessageTodo(Arg(args, "id").CStr(), ZJsonGetBool(args, "isTodo", true),
                                    ZJsonGetBool(args, "completed", false),
                                    ZJsonGetInt(args, "dueSec", 0), note.CStr())) {
        RejectAndRelease(reply, "ESTORE", "没有这封邮件，待办未更新");
        return;
    }
    ZString json;
    OkWithBootstrap(json);
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdUpdateStickyNote(const char* args, ZWebReply* reply, void*) {
    if (!EMStore::UpdateMessageStickyNote(Arg(args, "id").CStr(), Arg(args, "stickyNote").CStr())) {
        RejectAndRelease(reply, "ESTORE", "没有这封邮件，便签未更新");
        return;
    }
    // Unlike the to-do command, this one sends no bootstrap back, so the page has to keep its own
    // view of the note current.
    ResolveAndRelease(reply, ZString::FromCString("{\"ok\":true}"));
}

void EMBridge::CmdExportEml(const char* args, ZWebReply* reply, void*) {
    ZString id = Arg(args, "id"), name, dir, path, error;
    // The id comes from the page, so it goes through SafeIdForFile before it becomes part of a
    // path. The store lookup below still uses the id as given.
    EMStore::SafeIdForFile(name, id.CStr(), "message");
    name.AppendCString(".eml");
    EMStore::GetEmlExportDir(dir);
    ZFileSystem::MakeDir(dir.CStr()); // tidied away since the start
    ZPath::Join(path, dir, name);
    if (!EMStore::ExportMessageToEml(id.CStr(), path.CStr(), &error)) {
        RejectAndRelease(reply, "EEXPORT", error.IsEmpty() ? "导出 .eml 失败" : error.CStr());
        return;
    }
    ZString escaped, json;
    ZJsonEscapeText(escaped, path);
    ZString::Format(json, "{\"ok\":true,\"path\":\"%s\"}", escaped.CStr());
    ResolveAndRelease(reply, json);
}

void EMBridge::CmdQuickReply(const char* args, ZWebReply* reply, void*) {
    EMCompose compose;
    ZString error;
    // A request without replyAll is treated as a reply to all. The compose is used only if the
    // build succeeds; otherwise no job is started.
    if (!EMStore::BuildQuickReply(Arg(args, "id").CStr(), Arg(args, "replyText").CStr(),
                                  ZJsonGetBool(args, "replyAll", true), &compose, &error)) {
        RejectAndRelease(reply, "EQUICKREPLY", error.IsEmpty() ? "快速回复参数无效" : error.CStr());
        return;
    }
    StartSingleSend(compose, reply);
}

void EMBridge::CmdSendReadReceipt(const char* args, ZWebReply* reply, void*) {
    ZString id = Arg(args, "id"), error;
    // Checked before anything is built, so a second request for the same message is refused while
    // its receipt is still on the way.
    if (EMReceiptJobs::OnItsWay(id)) {
        RejectAndRelease(reply, "ERECEIPT", "这封邮件的已读回执正在发送，不再重复发送");
        return;
    }
    EMCompose compose;
    if (!EMStore::BuildReadReceipt(id.CStr(), &compose, &error)) {
        RejectAndRelease(reply, "ERECEIPT", error.IsEmpty() ? "生成已读回执失败" : error.CStr());
        return;
    }
    // Hold takes the job found in the send slot, so it may run only when StartSendJob reports that
    // this one was started. The command's own reference to the reply is dropped either way.
    if (StartSendJob(compose, EMJob::kSingleSend, *reply))
        EMReceiptJobs::Hold(SlotJob(EMBridge::kSendSlot));
    reply->Release();
}
