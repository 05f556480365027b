// The five page commands that need a native file dialog. A handler only
// records the request as the pending dialog ("EBUSY" while one is
// pending); the pump shows the dialog on a later turn, does the store
// work and answers. A cancelled dialog answers {"cancelled":true}.
#pragma once

#include "ZString.h"
#include "ZWebReply.h"

namespace EMBridge {

void CmdPickImportEml(const char* args, ZWebReply* reply, void* user);
void CmdPickAttachmentFile(const char* args, ZWebReply* reply, void* user);
void CmdSaveAttachmentAs(const char* args, ZWebReply* reply, void* user);
void CmdSaveAllAttachments(const char* args, ZWebReply* reply, void* user);
void CmdPickImportVcf(const char* args, ZWebReply* reply, void* user);

// The filter lists: description and pattern entries, each ended by a NUL.
ZString DialogFilter(int32_t kind);

} // namespace EMBridge
