// The compose window's page commands: "em.saveDraft", "em.sendMail",
// "em.stageComposeAttachment" and "em.saveAttachment".
#pragma once

#include "ZString.h"

class ZWebReply;

namespace EMBridge {

void CmdSaveDraft(const char* args, ZWebReply* reply, void* user);
void CmdSendMail(const char* args, ZWebReply* reply, void* user);
void CmdStageComposeAttachment(const char* args, ZWebReply* reply, void* user);
void CmdSaveAttachment(const char* args, ZWebReply* reply, void* user);

// The staged name of fileName: the characters a file name cannot hold and
// direction controls (ZUtf::IsBidiControl) become '_', cut to at most 120 bytes on a character
// boundary; empty gives "dropped.bin".
void StagedSafeName(ZString& out, const char* fileName);

} // namespace EMBridge
