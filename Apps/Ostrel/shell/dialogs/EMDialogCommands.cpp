/*
 * Records requests for a file dialog in the one pending record and shows none itself. Each handler
 * reserves the record, copies the arguments its kind needs, and hands over the reply last. The
 * kind set while reserving is also the busy mark, so a second request is refused until the record
 * is none again.
 */
#include "EMDialogCommands.h"

#include "EMAnswer.h"
#include "EMDialogRun.h"
#include "EMPendingDialog.h"
#include "ZJson.h"

namespace {

// These must stay arrays: DialogFilter takes their sizeof, which counts the inner NULs and the
// closing one. A pointer would give only its own size.
constexpr char kEmlFilter[] = "RFC 5322 Email (*.eml)\0*.eml\0All Files (*.*)\0*.*";
constexpr char kAllFilter[] = "All Files (*.*)\0*.*";
constexpr char kVcfFilter[] = "vCard Contacts (*.vcf)\0*.vcf\0All Files (*.*)\0*.*";

// The pending record for a new request, or null after rejecting "EBUSY".
EMPendingDialog* Reserve(ZWebReply* reply, int32_t kind) {
    // On null the reply has been answered already, so the caller must return without using it.
    EMPendingDialog* dialog = EMBridge::PendingDialog();
    if (dialog->kind != EMPendingDialog::kNone) {
        EMRejectWith(reply, "EBUSY", "文件对话框正忙");
        return nullptr;
    }
    dialog->kind = kind;
    // Set for every kind, so the pump can run the record without knowing what it holds.
    dialog->run = EMRunDialog;
    return dialog;
}

// Must be the handler's last step: the record takes the reply over first, and the handler's own
// hold is released after that.
void Keep(EMPendingDialog* dialog, ZWebReply* reply) {
    dialog->reply.Assign(*reply);
    reply->Release();
}

} // namespace

ZString EMBridge::DialogFilter(int32_t kind) {
    // Each entry keeps its NUL, the literal's own one included.
    if (kind == EMPendingDialog::kImportEml)
        return ZString::FromData(kEmlFilter, sizeof kEmlFilter);
    if (kind == EMPendingDialog::kImportVcf)
        return ZString::FromData(kVcfFilter, sizeof kVcfFilter);
    // Serves the attachment kinds; the folder picker takes no filter.
    return ZString::FromData(kAllFilter, sizeof kAllFilter);
}

void EMBridge::CmdPickImportEml(const char* args, ZWebReply* reply, void* user) {
    EMPendingDialog* dialog = Reserve(reply, EMPendingDialog::kImportEml);
    if (dialog == nullptr) return;
    ZJsonGetString(dialog->accountId, args, "accountId");
    ZJsonGetString(dialog->folderId, args, "folderId");
    Keep(dialog, reply);
}

void EMBridge::CmdPickAttachmentFile(const char* args, ZWebReply* reply, void* user) {
    EMPendingDialog* dialog = Reserve(reply, EMPendingDialog::kPickAttachment);
    if (dialog != nullptr) Keep(dialog, reply);
}

void EMBridge::CmdSaveAttachmentAs(const char* args, ZWebReply* reply, void* user) {
    EMPendingDialog* dialog = Reserve(reply, EMPendingDialog::kSaveAttachmentAs);
    if (dialog == nullptr) return;
    ZJsonGetString(dialog->msgId, args, "msgId");
    ZJsonGetString(dialog->attachmentId, args, "attachmentId");
    ZJsonGetString(dialog->fileName, args, "fileName");
    Keep(dialog, reply);
}

void EMBridge::CmdSaveAllAttachments(const char* args, ZWebReply* reply, void* user) {
    EMPendingDialog* dialog = Reserve(reply, EMPendingDialog::kSaveAllAttachments);
    if (dialog == nullptr) return;
    ZJsonGetString(dialog->msgId, args, "msgId");
    Keep(dialog, reply);
}

void EMBridge::CmdPickImportVcf(const char* args, ZWebReply* reply, void* user) {
    EMPendingDialog* dialog = Reserve(reply, EMPendingDialog::kImportVcf);
    if (dialog != nullptr) Keep(dialog, reply);
}
