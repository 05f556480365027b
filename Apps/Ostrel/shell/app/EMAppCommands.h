// The page commands about the application and the desktop: the about
// data, links, revealing a workspace file, the clipboard, the language,
// the close-to-tray and autostart settings, and the queued launch actions.
#pragma once

#include "ZWebReply.h"

namespace EMBridge {

void CmdAppInfo(const char* args, ZWebReply* reply, void* user);
void CmdOpenUrl(const char* args, ZWebReply* reply, void* user);
void CmdReveal(const char* args, ZWebReply* reply, void* user);
void CmdCopyClipboard(const char* args, ZWebReply* reply, void* user);
void CmdI18nBundle(const char* args, ZWebReply* reply, void* user);
void CmdSetLang(const char* args, ZWebReply* reply, void* user);
void CmdDesktopSettings(const char* args, ZWebReply* reply, void* user);
void CmdSaveDesktopSettings(const char* args, ZWebReply* reply, void* user);
void CmdPopPendingLaunchAction(const char* args, ZWebReply* reply, void* user);

} // namespace EMBridge
