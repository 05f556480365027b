// The page commands in their order of registration. A command whose
// handler has not been built yet is left unbound, so the page gets
// "ENOMETHOD" for it.
#include "EMBridgeCommands.h"

#include "EMAccountCommands.h"
#include "EMComposeCommands.h"
#include "EMMessageCommands.h"

namespace {

// Handlers are listed by hand, so a new page command needs its own row here. Null rows stand
// between bound ones: the first eight have no handler and "em.bootstrap" is the ninth row, so a
// loop over the table must run to the full count and test each handler, not stop at the first
// null. A command known under two names, such as the update check, takes one row for each name.
const EMBridgeCommand kCommands[] = {
    {"app.info", nullptr},
    {"app.checkUpdate", nullptr},
    {"em.checkUpdate", nullptr},
    {"app.openUrl", nullptr},
    {"app.reveal", nullptr},
    {"app.copyClipboard", nullptr},
    {"i18n.bundle", nullptr},
    {"i18n.setLang", nullptr},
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
    {"em.saveAttachmentAs", nullptr},
    {"em.saveAllAttachments", nullptr},
    {"em.pickImportEml", nullptr},
    {"em.pickAttachmentFile", nullptr},
    {"em.stageComposeAttachment", EMBridge::CmdStageComposeAttachment},
    {"em.pickImportVcf", nullptr},
    {"em.rules", nullptr},
    {"em.saveRule", nullptr},
    {"em.deleteRule", nullptr},
    {"em.applyRules", nullptr},
    {"em.signaturesAndTemplates", nullptr},
    {"em.saveSignature", nullptr},
    {"em.deleteSignature", nullptr},
    {"em.contacts", nullptr},
    {"em.saveContact", nullptr},
    {"em.deleteContact", nullptr},
    {"em.exportVCard", nullptr},
    {"em.events", nullptr},
    {"em.saveEvent", nullptr},
    {"em.deleteEvent", nullptr},
    {"em.respondInvite", nullptr},
    {"em.createFolder", nullptr},
    {"em.deleteFolder", nullptr},
    {"em.saveTag", nullptr},
    {"em.deleteTag", nullptr},
    {"em.desktopSettings", nullptr},
    {"em.saveDesktopSettings", nullptr},
    {"em.popPendingLaunchAction", nullptr},
    {"em.protoTraces", EMBridge::CmdProtoTraces},
    {"em.runDiagnostics", EMBridge::CmdRunDiagnostics},
};

} // namespace

// The count is taken from the array's own size, so it follows the table when rows are added or
// removed. It includes the rows with a null handler and is therefore not the number of bound
// commands. The pointer is written without a test and must not be null.
const EMBridgeCommand* EMBridgeCommands(int32_t* count) {
    *count = int32_t(sizeof kCommands / sizeof kCommands[0]);
    // The table has static storage, so the pointer stays valid for the whole run and must not be
    // freed.
    return kCommands;
}
