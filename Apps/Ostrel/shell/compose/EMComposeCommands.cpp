/*
 * Answers the compose window's commands: parse the arguments, hand the work to the store or to a
 * send job, and settle the reply. Each handler releases its reply on every path, refusals
 * included. Staging and saving an attachment both end by authorising the written path, and that is
 * what lets a later save or send name the file in its compose arguments. A staged file is written
 * under a cleaned name that is never shared with an existing file.
 */
#include "EMComposeCommands.h"

#include "EMBridge.h"
#include "EMCompose.h"
#include "EMComposeArgs.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMMimeTransfer.h"
#include "EMStore.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZJson.h"
#include "ZPath.h"
#include "ZTime.h"
#include "ZUtf.h"
#include "ZWebReply.h"

namespace {

// The prefix "draft_", 13 clock digits and "_" add 20 bytes, and a retry suffix up to 3 more, so a
// staged name stays within 143 bytes, below the usual limit of 255.
constexpr int32_t kMaxSafeNameBytes = 120;
constexpr int32_t kStageAttempts = 100;

void Escaped(ZString& out, const ZString& text) {
    ZJsonEscapeText(out, text);
}

// Works on single bytes. Those of a multi-byte UTF-8 character are all 0x80 or above, so none of
// them can match.
bool IsReplaced(char c) {
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

// Creates a new staged file (never over another one, 0600) and writes data.
// 0: written, 1: cannot create, 2: write failed.
int32_t WriteStaged(ZString& path, const ZString& dir, const ZString& safeName,
                    const ZBytes& data) {
    int64_t clock = ZTime::NowMs();
    // The clock is read once, so the attempt number is what makes the names differ:
    // "draft_1700000000000_a.txt", then "draft_1700000000000-1_a.txt".
    for (int32_t attempt = 0; attempt < kStageAttempts; ++attempt) {
        ZString name;
        if (attempt == 0)
            ZString::Format(name, "draft_%lld_%s", (long long)clock, safeName.CStr());
        else
            ZString::Format(name, "draft_%lld-%d_%s", (long long)clock, int(attempt),
                            safeName.CStr());
        ZPath::Join(path, dir, name);
        ZFile file;
        // An existing file makes the open fail and the next name is tried. A folder that cannot be
        // written fails the same way, and gives 1 after the last attempt.
        if (!file.OpenWrite(path.CStr(), kZFileCreateNew, 0600)) continue;
        bool written = data.Size() == 0 || file.WriteData(data.Data(), data.Size());
        file.Close();
        if (written) return 0;
        // Removes the partly written file; it was closed first, as some platforms do not delete an
        // open one.
        ZFileSystem::RemoveFile(path.CStr());
        return 2;
    }
    return 1;
}

} // namespace

void EMBridge::StagedSafeName(ZString& out, const char* fileName) {
    out.Clear();
    int32_t length = fileName != nullptr ? ZString::StrLen(fileName) : 0;
    int32_t cut = length < kMaxSafeNameBytes ? length : kMaxSafeNameBytes;
    // Never split a UTF-8 sequence at the cut.
    while (cut > 0 && cut < length && (uint8_t(fileName[cut]) & 0xC0) == 0x80)
        --cut;
    for (int32_t i = 0; i < cut; ++i) {
        // A direction control would show another extension than the real one.
        int32_t control = ZUtf::BidiControlLength(fileName + i, cut - i);
        // Each replaced character gives one '_', so the result is never longer than the cut. A
        // direction control of three bytes between "a" and "b" gives "a_b".
        char c[2] = {control > 0 || IsReplaced(fileName[i]) ? '_' : fileName[i], 0};
        out.AppendCString(c);
        // Skips the rest of the control's bytes; the loop's own step takes the last one.
        if (control > 0) i += control - 1;
    }
    if (out.IsEmpty()) out.AssignCString("dropped.bin");
}

void EMBridge::CmdSaveDraft(const char* args, ZWebReply* reply, void*) {
    EMCompose compose;
    ZString error, draftId;
    if (!ParseComposeArgs(args, &compose, &error)) {
        reply->Reject("EPERM", error.CStr());
    } else if (!EMStore::SaveDraft(compose, &draftId)) {
        reply->Reject("EDRAFT", "保存草稿失败");
    } else {
        // The id goes between quotes and needs escaping; the bootstrap is JSON already and goes in
        // as it is, read after the save so that it reflects the draft.
        ZString id, bootstrap, json;
        ZJsonEscapeText(id, draftId);
        EMStore::GetBootstrapJson(bootstrap);
        ZString::Format(json, "{\"ok\":true,\"draftId\":\"%s\",\"bootstrap\":%s}", id.CStr(),
                        bootstrap.CStr());
        reply->Resolve(json.CStr());
    }
    reply->Release();
}

void EMBridge::CmdSendMail(const char* args, ZWebReply* reply, void*) {
    EMCompose compose;
    ZString error;
    // A refused attachment ends the command here, before any send job exists.
    if (!ParseComposeArgs(args, &compose, &error))
        reply->Reject("EPERM", error.CStr());
    else
        StartSendJob(compose, EMJob::kSend, *reply);
    reply->Release();
}

void EMBridge::CmdStageComposeAttachment(const char* args, ZWebReply* reply, void*) {
    ZString fileName, base64;
    ZJsonGetString(fileName, args, "fileName");
    ZJsonGetString(base64, args, "base64Data");
    if (fileName.IsEmpty() || base64.IsEmpty()) {
        reply->Reject("EINVAL", "附件名称或数据为空");
        reply->Release();
        return;
    }
    ZBytes data = EMMime::DecodeBase64(base64.CStr(), base64.Length());
    // The text is a third longer than the data and no longer needed, so it is not kept through the
    // file write.
    base64.Clear();
    // The same limit as for attachment files, counted on the decoded bytes, so a file staged here
    // is not refused for its size when the mail is sent.
    if (int64_t(data.Size()) > kMaxAttachmentBytes) {
        reply->Reject("ETOOBIG", "附件超过 50 MB 大小限制");
        reply->Release();
        return;
    }
    ZString safe, dir, path;
    StagedSafeName(safe, fileName.CStr());
    EMStore::GetAttachmentCacheDir(dir);
    if (WriteStaged(path, dir, safe, data) != 0) {
        reply->Reject("EIO", "无法写入暂存附件文件");
        reply->Release();
        return;
    }
    // Only after a complete write. Without this the path returned to the page would be refused by
    // ParseComposeArgs.
    AuthorizeAttachmentPath(path.CStr());
    ZString escapedPath, escapedName, json;
    Escaped(escapedPath, path);
    // The page gets the cleaned name, which may differ from the one it sent.
    Escaped(escapedName, safe);
    ZString::Format(json, "{\"ok\":true,\"path\":\"%s\",\"fileName\":\"%s\",\"sizeBytes\":%u}",
                    escapedPath.CStr(), escapedName.CStr(), unsigned(data.Size()));
    reply->Resolve(json.CStr());
    reply->Release();
}

void EMBridge::CmdSaveAttachment(const char* args, ZWebReply* reply, void*) {
    ZString msgId, attachmentId, path, error;
    ZJsonGetString(msgId, args, "msgId");
    ZJsonGetString(attachmentId, args, "attachmentId");
    // The null target leaves the place to the store, which reports it in path.
    if (!EMStore::SaveAttachmentToFile(msgId.CStr(), attachmentId.CStr(), nullptr, &path, &error)) {
        reply->Reject("EATTACH", error.IsEmpty() ? "保存附件失败" : error.CStr());
    } else {
        // The store wrote this file from a stored message, under a name of
        // its own in its own folder: a forward or a reopened draft may send
        // it on.
        AuthorizeAttachmentPath(path.CStr());
        ZString escaped, json;
        Escaped(escaped, path);
        ZString::Format(json, "{\"ok\":true,\"path\":\"%s\"}", escaped.CStr());
        reply->Resolve(json.CStr());
    }
    reply->Release();
}
