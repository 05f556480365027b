// Content lines of iCalendar and vCard text: splitting the text into
// logical lines (continuation lines joined), a line into its name and
// value, and the backslash escapes of text values.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

// Walks NUL-terminated text line by line. A line ends at CR, LF or CR LF;
// empty lines are skipped. A line that starts with a space or tab right
// after a line break continues the previous one (the break and that one
// white space byte are dropped), as writers that fold long lines expect.
class EMContentLineReader {
public:
    explicit EMContentLineReader(const char* text) : m_next(text) {}

    // The next logical line, valid until the following call; false at the end.
    bool Next(const char** line, int32_t* length);

private:
    const char* m_next;
    ZString m_joined; // holds a line only when it was folded
};

// A content line split at its first ':' (which must stand at an index above
// 0): the name with its parameters, and the value trimmed of ASCII white
// space. False for a line without such a ':'.
bool EMSplitContentLine(const char* line, int32_t length, ZStringView* name, ZStringView* value);

// True when the name starts with prefix (case-sensitive), as "ATTENDEE;CN=x"
// starts with "ATTENDEE".
bool EMNameStartsWith(ZStringView name, const char* prefix);

// Text value escapes: "\\", "\,", "\;", "\n" and "\N" become the byte they
// stand for; any other backslash is kept as it is.
ZString EMUnescapeText(const char* text, int32_t length);

// Every backslash doubled, so a reader that honours the escapes above reads
// the value back whole. Shares the block when there is none.
ZString EMEscapeBackslashes(const ZString& value);

} // namespace EMMime
