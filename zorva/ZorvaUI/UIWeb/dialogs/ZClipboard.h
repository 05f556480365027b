// The system clipboard, text only. The last text given is also kept in
// the process, so a flag can keep copies inside it (nothing in the
// program sets the flag). UI thread only.
#pragma once

#include "ZString.h"

// Puts the UTF-8 text on the clipboard (null as empty); false when there
// is no window system.
bool ZClipboardSetText(const char* text);
void ZClipboardSetKeepInternal(bool keep);
void ZClipboardLastText(ZString& out);
// At exit: hands what this process owns on the clipboard to the desktop's
// clipboard manager, so it outlives the process.
void ZClipboardHandOver();
