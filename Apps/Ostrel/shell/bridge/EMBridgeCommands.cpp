// The page commands in their order of registration. A command whose
// handler has not been built yet is left unbound, so the page gets
// "ENOMETHOD" for it.
#include "EMBridgeCommands.h"

#include "EMAppCommands.h"
#include "EMDialogCommands.h"
#include "EMOrganiserCommands.h"

namespace {

const EMBridgeCommand kCommands[] = {
    {"app.info", EMBridge::CmdAppInfo},
    {"app.checkUpdate", nullptr},
    {"em.checkUpdate", nullptr},
    {"app.openUrl", EMBridge::CmdOpenUrl},
    {"app.reveal", EMBridge::CmdReveal},
    {"app.copyClipboard", EMBridge::CmdCopyClipboard},
    {"i18n.bundle", EMBridge::CmdI18nBundle},
    {"i18n.setLang", EMBridge::CmdSetLang},
    {"em.bootstrap", nullptr},
    {"em.resetDemo", nullptr},
    {"em.providers", nullptr},
    {"em.autoDetectProvider", nullptr},
    {"em.saveAccount", nullptr},
    {"em.deleteAccount", nullptr},
    {"em.testAccount", nullptr},
    {"em.syncAccount", nullptr},
    {"em.queryMessages", nullptr},
    {"em.messageDetail", nullptr},
    {"em.rawEml", nullptr},
    {"em.batchUpdate", nullptr},
    {"em.updateTodo", nullptr},
    {"em.updateStickyNote", nullptr},
    {"em.sendReadReceipt", nullptr},
    {"em.saveDraft", nullptr},
    {"em.sendMail", nullptr},
    {"em.quickReply", nullptr},
    {"em.exportEml", nullptr},
    {"em.saveAttachment", nullptr},
    {"em.saveAttachmentAs", EMBridge::CmdSaveAttachmentAs},
    {"em.saveAllAttachments", EMBridge::CmdSaveAllAttachments},
    {"em.pickImportEml", EMBridge::CmdPickImportEml},
    {"em.pickAttachmentFile", EMBridge::CmdPickAttachmentFile},
    {"em.stageComposeAttachment", nullptr},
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
    {"em.protoTraces", nullptr},
    {"em.runDiagnostics", nullptr},
};

} // namespace

const EMBridgeCommand* EMBridgeCommands(int32_t* count) {
    *count = int32_t(sizeof kCommands / sizeof kCommands[0]);
    return kCommands;
}
