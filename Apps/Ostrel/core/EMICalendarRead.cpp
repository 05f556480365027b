/*
 * Fills an event record from calendar text in one pass over its physical lines. The parser first
 * looks for the VEVENT marker, then resets the record, cuts each line at its first ':' and hands
 * name and trimmed value to a chain of prefix tests that stores them. Nothing tracks which
 * component a line belongs to, so the order of lines alone decides which value stays.
 */
#include "EMICalendar.h"

namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
bool IsSpace(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

bool StartsWith(const char* text, int32_t length, const char* prefix) {
    int32_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= length || text[i] != prefix[i]) return false;
    }
    return true;
}

int32_t FindNoCase(const char* text, int32_t length, const char* needle) {
    int32_t m = ZString::StrLen(needle);
    // The bound keeps text[i + j] inside the text; a needle longer than the text gives -1.
    for (int32_t i = 0; i + m <= length; ++i) {
        int32_t j = 0;
        while (j < m && Lower(text[i + j]) == Lower(needle[j]))
            ++j;
        if (j == m) return i;
    }
    return -1;
}

// The address of an ORGANIZER or ATTENDEE value: after "mailto:", or whole.
ZString Address(const ZString& value) {
    int32_t at = FindNoCase(value.CStr(), value.Length(), "mailto:");
    if (at < 0) return value;
    ZString out;
    // 7 is the length of "mailto:", found in any case and at any position.
    value.Mid(out, at + 7);
    return out;
}

void ReadProperty(const char* name, int32_t nameLength, const ZString& value, EMEvent& e) {
    // A prefix test lets parameters through: "DTSTART;VALUE=DATE" still counts as DTSTART. Names
    // must be in upper case.
    if (StartsWith(name, nameLength, "UID"))
        e.uid = value;
    else if (StartsWith(name, nameLength, "SUMMARY"))
        e.title = value;
    else if (StartsWith(name, nameLength, "LOCATION"))
        e.location = value;
    else if (StartsWith(name, nameLength, "DESCRIPTION"))
        e.description = value;
    else if (StartsWith(name, nameLength, "STATUS"))
        e.status = value;
    else if (StartsWith(name, nameLength, "DTSTART"))
        e.startSec = EMMime::ParseICalendarDate(value.CStr());
    else if (StartsWith(name, nameLength, "DTEND"))
        e.endSec = EMMime::ParseICalendarDate(value.CStr());
    else if (StartsWith(name, nameLength, "ORGANIZER"))
        e.organizer = Address(value);
    else if (StartsWith(name, nameLength, "ATTENDEE")) {
        // Attendees add up over the lines while other fields are replaced, so the list must be
        // empty when a parse begins.
        if (!e.attendees.IsEmpty()) e.attendees.AppendCString(", ");
        e.attendees.Append(Address(value));
    }
}

} // namespace

namespace EMMime {

bool ParseICalendarEvent(const char* text, EMEvent* event) {
    if (text == nullptr || event == nullptr || text[0] == '\0') return false;
    int32_t length = ZString::StrLen(text);
    if (FindNoCase(text, length, "BEGIN:VEVENT") < 0) return false;
    EMEvent fresh;
    // Done only after the marker was found, so rejected text leaves the caller's record alone.
    EMEvent::MoveAssign(*event, fresh);
    int32_t i = 0;
    while (i < length) {
        while (i < length && (text[i] == '\r' || text[i] == '\n'))
            ++i;
        int32_t begin = i;
        while (i < length && text[i] != '\r' && text[i] != '\n')
            ++i;
        int32_t colon = begin;
        while (colon < i && text[colon] != ':')
            ++colon;
        // Skips lines with no ':' or with nothing before it, and the empty piece after the last
        // break; i is already past the line, so the loop still advances.
        if (colon >= i || colon == begin) continue;
        const char* v = text + colon + 1;
        const char* end = text + i;
        while (v < end && IsSpace(*v))
            ++v;
        while (end > v && IsSpace(end[-1]))
            --end;
        ZString value = ZString::FromData(v, static_cast<int32_t>(end - v));
        ReadProperty(text + begin, colon - begin, value, *event);
    }
    return !event->title.IsEmpty() || !event->uid.IsEmpty();
}

} // namespace EMMime
