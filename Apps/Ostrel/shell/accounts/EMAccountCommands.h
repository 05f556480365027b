// The account settings' and sync button's page commands: "em.providers",
// "em.autoDetectProvider", "em.saveAccount", "em.deleteAccount",
// "em.testAccount", "em.syncAccount", "em.protoTraces",
// "em.runDiagnostics" and "em.resetDemo".
#pragma once

#include <cstdint>

class ZWebReply;

namespace EMBridge {

// "maxFetch" of a sync, kept in 1 to 100.
int32_t ClampMaxFetch(int64_t requested);

void CmdProviders(const char* args, ZWebReply* reply, void* user);
void CmdAutoDetectProvider(const char* args, ZWebReply* reply, void* user);
void CmdSaveAccount(const char* args, ZWebReply* reply, void* user);
void CmdDeleteAccount(const char* args, ZWebReply* reply, void* user);
void CmdTestAccount(const char* args, ZWebReply* reply, void* user);
void CmdSyncAccount(const char* args, ZWebReply* reply, void* user);
void CmdProtoTraces(const char* args, ZWebReply* reply, void* user);
void CmdRunDiagnostics(const char* args, ZWebReply* reply, void* user);
void CmdResetDemo(const char* args, ZWebReply* reply, void* user);

} // namespace EMBridge
