// The desktop calls the host services make, on the platform.
#pragma once

#include <cstdint>

#include "ZString.h"

// The default handler of the URI's scheme, started without a shell.
bool EMSysOpenUri(const char* uri);
// The canonical absolute path (links and ".." resolved); false when the
// path does not exist.
bool EMSysRealPath(const char* path, ZString& out);
bool EMSysIsDir(const char* path);
// Asks the file manager over the session bus to show the item selected.
bool EMSysShowItem(const char* fileUri);
// A desktop notification with a default action; onDefault runs on the UI
// thread when the user clicks it.
bool EMSysNotify(const char* title, const char* text, void (*onDefault)());
