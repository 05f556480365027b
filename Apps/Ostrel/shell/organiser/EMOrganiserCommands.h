// The organiser's page commands: rules, signatures, contacts (with the
// vCard export), calendar events, user folders and tags. Each turns its
// arguments into a record, makes one store call and answers with the
// store's fresh JSON. A save or delete the store refuses rejects "ESTORE"
// with the store's text; the vCard file not written rejects "EIO".
#pragma once

#include "ZWebReply.h"

namespace EMBridge {

void CmdRules(const char* args, ZWebReply* reply, void* user);
void CmdSaveRule(const char* args, ZWebReply* reply, void* user);
void CmdDeleteRule(const char* args, ZWebReply* reply, void* user);
void CmdApplyRules(const char* args, ZWebReply* reply, void* user);
void CmdSignaturesAndTemplates(const char* args, ZWebReply* reply, void* user);
void CmdSaveSignature(const char* args, ZWebReply* reply, void* user);
void CmdDeleteSignature(const char* args, ZWebReply* reply, void* user);
void CmdContacts(const char* args, ZWebReply* reply, void* user);
void CmdSaveContact(const char* args, ZWebReply* reply, void* user);
void CmdDeleteContact(const char* args, ZWebReply* reply, void* user);
void CmdExportVCard(const char* args, ZWebReply* reply, void* user);
void CmdEvents(const char* args, ZWebReply* reply, void* user);
void CmdSaveEvent(const char* args, ZWebReply* reply, void* user);
void CmdDeleteEvent(const char* args, ZWebReply* reply, void* user);
// Records the answer on the invitation's event; "ok" tells whether it was.
void CmdRespondInvite(const char* args, ZWebReply* reply, void* user);
void CmdCreateFolder(const char* args, ZWebReply* reply, void* user);
void CmdDeleteFolder(const char* args, ZWebReply* reply, void* user);
void CmdSaveTag(const char* args, ZWebReply* reply, void* user);
void CmdDeleteTag(const char* args, ZWebReply* reply, void* user);

} // namespace EMBridge
