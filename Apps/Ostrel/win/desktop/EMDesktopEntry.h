// Desktop Entry files: the Exec value of one program path, a whole
// application entry, and the reader of the one value the program needs
// back (whether an entry starts something).
#pragma once

#include <cstdint>

#include "ZString.h"

// The path as one quoted Exec argument, escaped for the file: inside the
// quotes '"', '`', '$' and '\' take a backslash, '%' doubles, and the
// value's own escaping then doubles every backslash. False for an empty
// path or one holding a control character.
bool EMDesktopExecArgument(ZString& out, const char* path);

struct EMDesktopEntryText {
    const char* name;        // Name
    const char* comment;     // Comment, or null
    const char* execTail;    // appended to the Exec argument (" %u"), or null
    const char* mimeTypes;   // MimeType ("a;b;"), or null
    bool autostart;          // X-GNOME-Autostart-enabled=true
};

// The whole entry for the program at exePath; false as above.
bool EMDesktopEntryBuild(ZString& out, const char* exePath, const EMDesktopEntryText& text);

// Reads the [Desktop Entry] group of a file's text: true when it has a
// non-empty Exec and is neither Hidden nor switched off for autostart.
// Malformed text (no group, a key outside it, a bad escape) gives false.
bool EMDesktopEntryStarts(const char* text, int32_t length);
