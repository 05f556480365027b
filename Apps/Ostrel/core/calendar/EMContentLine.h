// Content lines of iCalendar and vCard text: splitting the text into
// logical lines (continuation lines joined), a line into its name and
// value, and the backslash escapes of text values.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

// What the readers keep of one property value, however long the text
// that arrives: short values (names, addresses, titles, phone numbers,
// dates, ids) and the long texts (DESCRIPTION, NOTE, the attendee list).
// A longer value is cut on a whole character and ends with the cut mark
// "…" (U+2026).
inline constexpr int32_t kEMMaxShortValueBytes = 1 << 10;
inline constexpr int32_t kEMMaxLongValueBytes = 32 << 10;
// The most of one logical line (name, parameters and value) a reader looks
// at; the rest of a longer line is passed over unread.
inline constexpr int32_t kEMMaxContentLineBytes = 64 << 10;
// A quoted-printable line may write each byte of its value as three, so
// that its value keeps as much as a plain one.
inline constexpr int32_t kEMMaxQuotedLineBytes = 3 * kEMMaxContentLineBytes;

// Walks NUL-terminated text line by line. A line ends at CR, LF or CR LF;
// empty lines are skipped, and so is a UTF-8 byte-order mark where a line
// begins. A line that starts with a space or tab right
// after a line break continues the previous one (the break and that one
// white space byte are dropped), as writers that fold long lines expect.
class EMContentLineReader {
public:
    // Given a line's name and parameters (its text before the first ':'
    // outside double quotes), whether its value is quoted-printable.
    using QuotedTest = bool (*)(const char* head, int32_t length);

    // With `quoted`, the value of a line it names continues after a soft
    // break: a '=' that ends a physical line (blanks after it aside) is
    // dropped with its break, and the next physical line joins whole,
    // whatever it starts with, unless it closes a component ("END:VCARD"),
    // which ends the value.
    explicit EMContentLineReader(const char* text, QuotedTest quoted = nullptr)
        : m_next(text), m_quotedTest(quoted) {}

    // The next logical line, at most kEMMaxContentLineBytes of it (of a
    // line `quoted` names, kEMMaxQuotedLineBytes), valid until the
    // following call; false at the end.
    bool Next(const char** line, int32_t* length);
    // The line last given was longer and is only its first part.
    bool Cut() const { return m_cut; }
    // Where the line last given begins in the text.
    const char* LineStart() const { return m_start; }
    // The text after the line last given (its line break first), from
    // which another reader can go on.
    const char* Rest() const { return m_next; }

private:
    void Keep(const char* piece, const char* end);
    bool Quoted();

    const char* m_next;
    const char* m_start = nullptr;
    QuotedTest m_quotedTest;
    ZString m_joined;           // holds a line only when it was joined
    int32_t m_headSearched = 0; // bytes of m_joined known to hold no head's ':'
    bool m_inQuotes = false;    // at m_headSearched, inside double quotes
    int8_t m_quoted = -1;       // Quoted() once known: 0 or 1
    // The most of the line being joined that is kept.
    int32_t m_limit = kEMMaxContentLineBytes;
    bool m_cut = false;
};

// A content line split at its first ':' (which must stand at an index above
// 0): the name with its parameters, and the value trimmed of ASCII white
// space. False for a line without such a ':'.
bool EMSplitContentLine(const char* line, int32_t length, ZStringView* name, ZStringView* value);
// The same, but a ':' inside a quoted parameter value does not split
// (TZID="(UTC+01:00) Amsterdam"); a line with no ':' outside quotes (a
// quote that never closes) splits at its first ':'.
bool EMSplitQuotedContentLine(const char* line, int32_t length, ZStringView* name,
                              ZStringView* value);

// True when the name starts with prefix (case-sensitive), as "ATTENDEE;CN=x"
// starts with "ATTENDEE".
bool EMNameStartsWith(ZStringView name, const char* prefix);

// Text value escapes: "\\", "\,", "\;", "\n" and "\N" become the byte they
// stand for; any other backslash is kept as it is.
ZString EMUnescapeText(const char* text, int32_t length);

// The unescaped value, at most `limit` bytes of it; when longer, or when
// `cut` says its line was, it is cut on a whole character and ends with
// the cut mark.
ZString EMValueText(ZStringView value, int32_t limit, bool cut);
// A text longer than `limit` bytes, or one from a cut line (`cut`), cut to
// at most `limit` bytes on a whole character with the cut mark after it;
// any other text is left as it is.
void EMCutValue(ZString& text, int32_t limit, bool cut);

// Every backslash doubled, so a reader that honours the escapes above reads
// the value back whole. Shares the block when there is none.
ZString EMEscapeBackslashes(const ZString& value);

} // namespace EMMime
