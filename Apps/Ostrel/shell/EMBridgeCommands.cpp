// The page commands in their order of registration. A command whose
// handler has not been built yet is left unbound, so the page gets
// "ENOMETHOD" for it.
#include "EMBridgeCommands.h"

#include "EMAccountCommands.h"
#include "EMAppCommands.h"
#include "EMComposeCommands.h"
#include "EMDialogCommands.h"
#include "EMMessageCommands.h"
#include "EMOrganiserCommands.h"
#include "EMUpdateCheck.h"

namespace {

// Each row ties the name the page calls to the handler that serves it. BindCommands in the bridge
// walks the rows once and binds each with a null user pointer, so a handler here must not rely on
// its last argument. The names are a contract with the page: one changed only here leaves the
// page's calls to the old name without this handler. Both update names lead to the same handler
// and are served alike. The table is bound after the web shell's own commands, which lets a row
// with the same name replace a built-in one.
const EMBridgeCommand kCommands[] = {
    {"app.info", EMBridge::CmdAppInfo},
    {"app.checkUpdate", EMBridge::CmdCheckUpdate},
    {"em.checkUpdate", EMBridge::CmdCheckUpdate},
    {"app.openUrl", EMBridge::CmdOpenUrl},
    {"app.reveal", EMBridge::CmdReveal},
    {"app.copyClipboard", EMBridge::CmdCopyClipboard},
    {"i18n.bundle", EMBridge::CmdI18nBundle},
    {"i18n.setLang", EMBridge::CmdSetLang},
    {"em.bootstrap", EMBridge::CmdBootstrap},
    {"em.resetDemo", EMBridge::CmdResetDemo},
    {"em.providers", EMBridge::CmdProviders},
    {"em.autoDetectProvider", EMBridge::CmdAutoDetectProvider},
    {"em.saveAccount", EMBridge::CmdSaveAccount},
    {"em.deleteAccount", EMBridge::CmdDeleteAccount},
    {"em.testAccount", EMBridge::CmdTestAccount},
    {"em.syncAccount", EMBridge::CmdSyncAccount},
    {"em.queryMessages", EMBridge::CmdQueryMessages},
    {"em.messageDetail", EMBridge::CmdMessageDetail},
    {"em.rawEml", EMBridge::CmdRawEml},
    {"em.batchUpdate", EMBridge::CmdBatchUpdate},
    {"em.updateTodo", EMBridge::CmdUpdateTodo},
    {"em.updateStickyNote", EMBridge::CmdUpdateStickyNote},
    {"em.sendReadReceipt", EMBridge::CmdSendReadReceipt},
    {"em.saveDraft", EMBridge::CmdSaveDraft},
    {"em.sendMail", EMBridge::CmdSendMail},
    {"em.quickReply", EMBridge::CmdQuickReply},
    {"em.exportEml", EMBridge::CmdExportEml},
    {"em.saveAttachment", EMBridge::CmdSaveAttachment},
    {"em.saveAttachmentAs", EMBridge::CmdSaveAttachmentAs},
    {"em.saveAllAttachments", EMBridge::CmdSaveAllAttachments},
    {"em.pickImportEml", EMBridge::CmdPickImportEml},
    {"em.pickAttachmentFile", EMBridge::CmdPickAttachmentFile},
    {"em.stageComposeAttachment", EMBridge::CmdStageComposeAttachment},
    {"em.pickImportVcf", EMBridge::CmdPickImportVcf},
    {"em.rules", EMBridge::CmdRules},
    {"em.saveRule", EMBridge::CmdSaveRule},
    {"em.deleteRule", EMBridge::CmdDeleteRule},
    {"em.applyRules", EMBridge::CmdApplyRules},
    {"em.signaturesAndTemplates", EMBridge::CmdSignaturesAndTemplates},
    {"em.saveSignature", EMBridge::CmdSaveSignature},
    {"em.deleteSignature", EMBridge::CmdDeleteSignature},
    {"em.contacts", EMBridge::CmdContacts},
    {"em.saveContact", EMBridge::CmdSaveContact},
    {"em.deleteContact", EMBridge::CmdDeleteContact},
    {"em.exportVCard", EMBridge::CmdExportVCard},
    {"em.events", EMBridge::CmdEvents},
    {"em.saveEvent", EMBridge::CmdSaveEvent},
    {"em.deleteEvent", EMBridge::CmdDeleteEvent},
    {"em.respondInvite", EMBridge::CmdRespondInvite},
    {"em.createFolder", EMBridge::CmdCreateFolder},
    {"em.deleteFolder", EMBridge::CmdDeleteFolder},
    {"em.saveTag", EMBridge::CmdSaveTag},
    {"em.deleteTag", EMBridge::CmdDeleteTag},
    {"em.desktopSettings", EMBridge::CmdDesktopSettings},
    {"em.saveDesktopSettings", EMBridge::CmdSaveDesktopSettings},
    {"em.popPendingLaunchAction", EMBridge::CmdPopPendingLaunchAction},
    {"em.protoTraces", EMBridge::CmdProtoTraces},
    {"em.runDiagnostics", EMBridge::CmdRunDiagnostics},
};

} // namespace

// Hands out the table itself, not a copy, and writes its length through count, which must not be
// null. The length comes from the size of the array, so adding or removing a row needs no other
// change here.
const EMBridgeCommand* EMBridgeCommands(int32_t* count) {
    *count = int32_t(sizeof kCommands / sizeof kCommands[0]);
    // The array has static storage, so the pointer stays valid for the whole run and the caller
    // must not free it.
    return kCommands;
}
