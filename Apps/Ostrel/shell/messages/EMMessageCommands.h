// The mail list and reading pane's page commands: "em.bootstrap",
// "em.queryMessages", "em.messageDetail", "em.rawEml", "em.batchUpdate",
// "em.updateTodo", "em.updateStickyNote", "em.exportEml", "em.quickReply"
// and "em.sendReadReceipt". Changes go to the store at once; flags go to
// the IMAP server in the background.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZWebReply;

namespace EMBridge {

// "em.batchUpdate" takes at most this many ids.
inline constexpr int32_t kMaxBatchIds = 256;

// The answer of "em.rawEml": the whole EML as valid UTF-8 JSON text (a NUL
// kept as \u0000, each ill-formed sequence shown as U+FFFD).
void RawEmlJson(ZString& out, const ZString& eml);

void CmdBootstrap(const char* args, ZWebReply* reply, void* user);
void CmdQueryMessages(const char* args, ZWebReply* reply, void* user);
void CmdMessageDetail(const char* args, ZWebReply* reply, void* user);
void CmdRawEml(const char* args, ZWebReply* reply, void* user);
void CmdBatchUpdate(const char* args, ZWebReply* reply, void* user);
void CmdUpdateTodo(const char* args, ZWebReply* reply, void* user);
void CmdUpdateStickyNote(const char* args, ZWebReply* reply, void* user);
void CmdExportEml(const char* args, ZWebReply* reply, void* user);
void CmdQuickReply(const char* args, ZWebReply* reply, void* user);
void CmdSendReadReceipt(const char* args, ZWebReply* reply, void* user);

} // namespace EMBridge
