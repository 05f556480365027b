// What "em.popPendingLaunchAction" answers for one queued launch text.
#pragma once

#include "EMMessage.h"
#include "ZBytes.h"
#include "ZString.h"

namespace EMBridge {

// The trimmed text as an action: "tray:<command>" (case-sensitive), a
// "mailto:" link (any case; raw keeps the text as given), or the path of
// an ".eml" file, imported into INBOX of the first account. A file that
// does not import is {"hasAction":false,"error":"<the import's error>"};
// anything else is {"hasAction":false}.
ZString LaunchActionToJson(const char* text);

// The trimmed path of an ".eml" launch text; false for any other text.
bool EmlLaunchPath(const char* text, ZString& path);
// The answer for an .eml launch file once read and parsed (`read`, the
// record and the file's bytes) or refused by the reader (`error`): the
// message stored into INBOX of the first account, or the refusal.
ZString EmlLaunchAnswer(bool read, EMMessage& parsed, const ZBytes& file, const ZString& error);

} // namespace EMBridge
