// The update check of the page: "app.checkUpdate" and "em.checkUpdate"
// start it as a background job; the job asks the maker's update server
// (or a local override file) through ZUpdater.
#pragma once

#include "ZString.h"
#include "ZUpdateCheckConfig.h"
#include "ZWebReply.h"

namespace EMBridge {

// This program's identity for the check: strict download links, the
// override files looked up, the maker's own server.
ZUpdateCheckConfig UpdateCheckConfig(bool english);

// The job's work (installed with SetUpdateCheckRunner by the program):
// the answer object for the page. Blocks up to the check's timeout.
void RunUpdateCheck(bool english, ZString* resultJson);

// English when "lang" is "en" or "en-US", or the interface is English.
bool UpdateCheckIsEnglish(const char* args);

// Both command names share this handler: starts the check in the update
// slot, displacing one still waiting.
void CmdCheckUpdate(const char* args, ZWebReply* reply, void* user);

} // namespace EMBridge
