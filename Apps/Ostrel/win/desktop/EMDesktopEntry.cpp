/*
 * Writes desktop entry files and judges whether an existing one would start its program. Building
 * quotes the program path first and then emits fixed keys line by line; judging walks the text
 * once, line by line, without copying. The two directions share no state.
 */
#include "EMDesktopEntry.h"

#include <cstring>

namespace {

bool HasControl(const char* text) {
    // Bytes are read unsigned, since a signed char would make UTF-8 bytes from 0x80 up negative
    // and count them as controls.
    for (const unsigned char* p = (const unsigned char*)text; *p != 0; ++p) {
        if (*p < 0x20 || *p == 0x7F) return true;
    }
    return false;
}

void AppendLine(ZString& out, const char* key, const char* value) {
    out.AppendCString(key);
    out.AppendChar('=');
    out.AppendCString(value);
    out.AppendChar('\n');
}

// A view into the caller's text with no terminating zero, so it must be used with its length.
struct Line {
    const char* start;
    int32_t length;
};

bool Equals(const Line& line, const char* text) {
    return int32_t(std::strlen(text)) == line.length && std::memcmp(line.start, text, size_t(line.length)) == 0;
}

// Spaces around the equals sign are skipped: "Exec = app" gives "app". A longer key such as
// "ExecStart=x" fails, because an S stands where the sign should be.
bool KeyIs(const Line& line, const char* key, Line* value) {
    int32_t keyLength = int32_t(std::strlen(key));
    if (line.length <= keyLength || std::memcmp(line.start, key, size_t(keyLength)) != 0) return false;
    int32_t at = keyLength;
    while (at < line.length && line.start[at] == ' ')
        ++at;
    if (at == line.length || line.start[at] != '=') return false;
    ++at;
    while (at < line.length && line.start[at] == ' ')
        ++at;
    *value = {line.start + at, line.length - at};
    return true;
}

// A string value's escapes are \s \n \t \r \\ (and \; in lists); any other
// is malformed.
bool ValidEscapes(const Line& value) {
    for (int32_t i = 0; i < value.length; ++i) {
        if (value.start[i] != '\\') continue;
        // The increment steps over the escaped character, so the second backslash of a pair does
        // not open a new escape. strchr would also match a zero byte, but the caller has already
        // refused lines containing one.
        if (++i == value.length || std::strchr("sntr\\;", value.start[i]) == nullptr) return false;
    }
    return true;
}

} // namespace

bool EMDesktopExecArgument(ZString& out, const char* path) {
    out.Clear();
    if (path == nullptr || path[0] == 0 || HasControl(path)) return false;
    out.AppendChar('"');
    for (const char* p = path; *p != 0; ++p) {
        if (*p == '"' || *p == '`' || *p == '$') {
            // Two layers are undone on reading, string escapes and then Exec quoting, so a dollar
            // sign needs two backslashes before it and a backslash in the path becomes four.
            out.AppendCString("\\\\");
        } else if (*p == '\\') {
            out.AppendCString("\\\\\\\\");
            continue;
        } else if (*p == '%') {
            // A percent sign starts a field code in Exec, so a literal one is doubled.
            out.AppendChar('%');
        }
        out.AppendChar(*p);
    }
    out.AppendChar('"');
    return true;
}

bool EMDesktopEntryBuild(ZString& out, const char* exePath, const EMDesktopEntryText& text) {
    ZString exec;
    if (!EMDesktopExecArgument(exec, exePath)) return false;
    // The tail goes after the closing quote unescaped, so it must already be valid Exec text.
    if (text.execTail != nullptr) exec.AppendCString(text.execTail);
    out = ZString::FromCString("[Desktop Entry]\n");
    AppendLine(out, "Type", "Application");
    AppendLine(out, "Name", text.name);
    if (text.comment != nullptr) AppendLine(out, "Comment", text.comment);
    AppendLine(out, "Exec", exec.CStr());
    AppendLine(out, "Terminal", "false");
    if (text.mimeTypes != nullptr) AppendLine(out, "MimeType", text.mimeTypes);
    if (text.autostart) AppendLine(out, "X-GNOME-Autostart-enabled", "true");
    return true;
}

bool EMDesktopEntryStarts(const char* text, int32_t length) {
    if (text == nullptr || length <= 0) return false;
    bool inEntry = false, seenGroup = false, exec = false, off = false;
    int32_t at = 0;
    while (at < length) {
        int32_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        Line line = {text + at, end - at};
        // Steps past the newline; for a last line without one this goes beyond length and ends the
        // loop.
        at = end + 1;
        if (line.length > 0 && line.start[line.length - 1] == '\r') --line.length;
        if (line.length == 0 || line.start[0] == '#') continue;
        if (std::memchr(line.start, 0, size_t(line.length)) != nullptr) return false;
        if (line.start[0] == '[') {
            if (line.start[line.length - 1] != ']') return false;
            // Only the first group counts, and it must be the desktop entry; later groups are
            // skipped, though their headers are still checked.
            inEntry = !seenGroup && Equals(line, "[Desktop Entry]");
            if (!inEntry && !seenGroup) return false;
            seenGroup = true;
            continue;
        }
        if (!seenGroup) return false;
        if (!inEntry) continue;
        Line value;
        if (KeyIs(line, "Exec", &value)) {
            if (!ValidEscapes(value)) return false;
            // The last Exec line decides, whereas one line switching the entry off is enough and
            // cannot be undone by a later one.
            exec = value.length > 0;
        } else if (KeyIs(line, "Hidden", &value)) {
            off |= Equals(value, "true");
        } else if (KeyIs(line, "X-GNOME-Autostart-enabled", &value)) {
            off |= Equals(value, "false");
        }
    }
    return exec && !off;
}
