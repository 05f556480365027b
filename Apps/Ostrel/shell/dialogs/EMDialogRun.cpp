// The pump's side of the dialog commands: show the dialog, do the store
// work with the chosen path, answer once.
#include "EMDialogRun.h"

#include "EMAnswer.h"
#include "EMBridge.h"
#include "EMDialogCommands.h"
#include "EMHost.h"
#include "EMMimeCharset.h"
#include "EMStore.h"
#include "EMStoreFiles.h"
#include "EMStoreLimits.h"
#include "ZFile.h"
#include "ZFileDialogs.h"
#include "ZFileSystem.h"
#include "ZI18n.h"
#include "ZJson.h"
#include "ZPath.h"

namespace {

// One below the largest int32_t, so the length and one byte more still fit that type.
constexpr uint64_t kMaxVcfBytes = 0x7ffffffe;

// Null without a host or a main window; the dialogs are then called with no owner.
ZWindow* Owner() {
    EMHost* host = EMBridge::Host();
    return host != nullptr ? host->GetMainWindow() : nullptr;
}

// True when the dialog gave no path: the request is then answered.
bool AnsweredWithoutPath(ZWebReply* reply, const ZString& path, const ZString& error) {
    // The error is tested first because a failed dialog has no path either; only an empty path
    // without an error is a cancel.
    if (error.Length() > 0) {
        EMRejectWith(reply, "EINVAL", error.CStr());
        return true;
    }
    if (path.Length() > 0) return false;
    EMAnswer(reply, "{\"cancelled\":true}");
    return true;
}

// Returns a temporary that lives until the end of the full expression. Its CStr() may be used
// inside a Format call, but must not be kept in a variable.
ZString Escaped(const ZString& text) {
    ZString out;
    ZJsonEscapeText(out, text);
    return out;
}

void ImportEml(EMPendingDialog* d, const ZString& path) {
    EMMessage message;
    ZString error, bootstrap, out;
    if (!EMStore::ImportEmlToFolder(path.CStr(), d->accountId.CStr(), d->folderId.CStr(), &message,
                                    &error))
        return EMRejectWith(&d->reply, "EIMPORT",
                            error.Length() > 0 ? error.CStr() : "导入 .eml 失败");
    // Read after the import, so that the page's new state includes the message.
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(out,
                    "{\"cancelled\":false,\"msgId\":\"%s\",\"subject\":\"%s\",\"demo\":%s,"
                    "\"bootstrap\":%s}",
                    Escaped(message.id).CStr(), Escaped(message.subject).CStr(),
                    EMStore::IsDemoAccountId(message.accountId.CStr()) ? "true" : "false",
                    bootstrap.CStr());
    EMAnswer(&d->reply, out);
}

void PickAttachment(EMPendingDialog* d, const ZString& path) {
    // The user's choice in the native dialog is the permission: without this entry
    // ParseComposeArgs would refuse the path when the draft is saved or sent.
    EMBridge::AuthorizeAttachmentPath(path.CStr());
    uint64_t size = 0;
    ZFile file;
    // A file that cannot be opened is still answered, with size 0; AttachFile reports the failure
    // when it opens the file later.
    if (file.OpenRead(path.CStr())) size = file.Size();
    ZString name, out;
    ZPath::BaseName(name, path);
    ZString::Format(out,
                    "{\"cancelled\":false,\"path\":\"%s\",\"fileName\":\"%s\",\"sizeBytes\":%llu}",
                    Escaped(path).CStr(), Escaped(name).CStr(), (unsigned long long)size);
    EMAnswer(&d->reply, out);
}

void SaveAttachmentAs(EMPendingDialog* d, const ZString& path) {
    ZString written, error, out;
    if (!EMStore::SaveAttachmentToFile(d->msgId.CStr(), d->attachmentId.CStr(), path.CStr(),
                                       &written, &error))
        return EMRejectWith(&d->reply, "EATTACH",
                            error.Length() > 0 ? error.CStr() : "保存附件失败");
    // Answers with the path the store reports, which need not be the chosen one.
    ZString::Format(out, "{\"cancelled\":false,\"ok\":true,\"path\":\"%s\"}",
                    Escaped(written).CStr());
    EMAnswer(&d->reply, out);
}

void SaveAllAttachments(EMPendingDialog* d, const ZString& folder) {
    int32_t count = 0;
    ZString error, out;
    if (!EMStore::SaveAllAttachments(d->msgId.CStr(), folder.CStr(), &count, &error))
        return EMRejectWith(&d->reply, "EATTACH",
                            error.Length() > 0 ? error.CStr() : "保存附件失败");
    ZString::Format(out, "{\"cancelled\":false,\"ok\":true,\"savedCount\":%d,\"dir\":\"%s\"}",
                    count, Escaped(folder).CStr());
    EMAnswer(&d->reply, out);
}

// Address books write UTF-8 or, with its mark, UTF-16; a file with NUL
// bytes otherwise would read as no cards at all, so it is refused aloud.
void ImportVcf(EMPendingDialog* d, const ZString& path) {
    ZBytes file;
    ZFileSystem::ReadStatus status = ZFileSystem::ReadBytesStatus(file, path, kMaxVcfBytes);
    // An empty file is no read error and goes on to the decoder; all other states, such as a file
    // over the limit, end here.
    if (status != ZFileSystem::kReadOk && status != ZFileSystem::kReadEmpty)
        return EMRejectWith(&d->reply, "EIO", "无法读取 .vcf 文件");
    ZString text;
    bool unicodeMarked = false;
    EMMime::FileText read = EMMime::DecodeTextFile(file.Data(), file.Size(), text, &unicodeMarked);
    // Drops the raw bytes once the text is decoded, so a large address book is not held twice
    // during the import.
    file = ZBytes();
    // Told apart from the other failures because the user can mend it by saving the file in
    // another encoding.
    if (read == EMMime::FileText::kNotText)
        return EMRejectWith(&d->reply, "EIMPORT",
                            "无法导入：该 .vcf 文件不是文本（含有 NUL 字节）。如为 UTF-16 "
                            "文件，请另存为 UTF-8 或带字节顺序标记 (BOM) 的 UTF-16 后再导入");
    if (read != EMMime::FileText::kText)
        return EMRejectWith(&d->reply, "EIO", "无法读取 .vcf 文件");
    int32_t skipped = 0, leftOut = 0, bookFull = 0;
    // Passes on whether the file carried a Unicode mark, which the decoded text alone no longer
    // shows.
    int32_t imported =
        EMStore::ImportContactsVCard(text.CStr(), &skipped, &leftOut, &bookFull, unicodeMarked);
    ZString contacts, out;
    EMStore::GetContactsJson(contacts, nullptr, nullptr);
    // leftOut is the total and bookFull the part due to a full address book, so the difference is
    // the part due to the import limit: 12 left out with 5 for a full book are reported as 7 and
    // 5. The contacts are read after the import and go in as JSON.
    ZString::Format(out,
                    "{\"cancelled\":false,\"ok\":true,\"imported\":%d,\"skipped\":%d,"
                    "\"leftOut\":%d,\"leftOutImportLimit\":%d,\"leftOutBookFull\":%d,"
                    "\"importLimit\":%d,\"bookLimit\":%d,\"contacts\":%s}",
                    imported, skipped, leftOut, leftOut - bookFull, bookFull,
                    kEMMaxContactsPerImport, kEMMaxContacts, contacts.CStr());
    EMAnswer(&d->reply, out);
}

// The titles are in the page's language, which the page gives the native
// side.
ZString Choose(const EMPendingDialog* d, ZString& error) {
    // Built for every kind, though the folder picker does not use it.
    ZString filter = EMBridge::DialogFilter(d->kind);
    switch (d->kind) {
    case EMPendingDialog::kImportEml:
        return ZOpenFileDialog(Owner(), ZI18n::Translate("选择要导入的 .eml 邮件文件"), filter,
                               &error);
    case EMPendingDialog::kPickAttachment:
        return ZOpenFileDialog(Owner(), ZI18n::Translate("选择要添加的邮件附件"), filter, &error);
    case EMPendingDialog::kSaveAttachmentAs: {
        // The sender's name as the store would save it: one plain name, no
        // direction controls ("attachment.bin" when none is left).
        ZString proposed;
        EMStore::SafeAttachmentFileName(proposed, d->fileName.CStr());
        return ZSaveFileDialog(Owner(), ZI18n::Translate("附件另存为"), filter, proposed.CStr(),
                               &error);
    }
    case EMPendingDialog::kSaveAllAttachments:
        return ZPickFolderDialog(Owner(), ZI18n::Translate("选择保存全部附件的目录"), &error);
    // Stands for kImportVcf. A new kind needs its own case here and in EMRunDialog, or it would
    // open the vCard dialog and be imported as contacts.
    default:
        return ZOpenFileDialog(Owner(), ZI18n::Translate("导入 vCard (.vcf) 通讯录"), filter,
                               &error);
    }
}

} // namespace

// Choose returns only when the dialog has closed, so d must be a record that no new request can
// fill meanwhile; TakeFrom serves that. The reply is then answered once, either for the missing
// path or by the one function chosen for the kind.
void EMRunDialog(EMPendingDialog* d) {
    ZString error;
    ZString path = Choose(d, error);
    // Past this line the path is not empty, which the functions below rely on: none of them checks
    // it again.
    if (AnsweredWithoutPath(&d->reply, path, error)) return;
    switch (d->kind) {
    case EMPendingDialog::kImportEml:
        return ImportEml(d, path);
    case EMPendingDialog::kPickAttachment:
        return PickAttachment(d, path);
    case EMPendingDialog::kSaveAttachmentAs:
        return SaveAttachmentAs(d, path);
    case EMPendingDialog::kSaveAllAttachments:
        return SaveAllAttachments(d, path);
    default:
        return ImportVcf(d, path);
    }
}
