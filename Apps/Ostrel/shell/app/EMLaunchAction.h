// What "em.popPendingLaunchAction" answers for one queued launch text.
#pragma once

#include "ZString.h"

namespace EMBridge {

// The trimmed text as an action: "tray:<command>" (case-sensitive), a
// "mailto:" link (any case; raw keeps the text as given), or the path of
// an ".eml" file, imported into INBOX of the first account. Anything else,
// and a file that does not import, is {"hasAction":false}.
ZString LaunchActionToJson(const char* text);

} // namespace EMBridge
