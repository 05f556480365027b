#include <cstring>

#include "EMContentLine.h"
#include "EMICalendar.h"
#include "ZAscii.h"

namespace {

using EMMime::EMNameStartsWith;

// Case-insensitive search for "BEGIN:VEVENT" anywhere in the text.
bool HasEvent(const char* text) {
    static const char kKey[] = "BEGIN:VEVENT";
    for (const char* p = strchr(text, ':'); p; p = strchr(p + 1, ':')) {
        if (p - text < 5) continue;
        if (ZAscii::StartsWithNoCase(p - 5, int32_t(strnlen(p - 5, 12)), kKey)) return true;
    }
    return false;
}

// The address after the first "mailto:" (any case), else the whole value.
ZString Address(ZStringView value) {
    for (int32_t i = 0; i + 7 <= value.length; i++)
        if (ZAscii::StartsWithNoCase(value.text + i, value.length - i, "mailto:"))
            return ZString::FromData(value.text + i + 7, value.length - i - 7);
    return ZString::FromData(value.text, value.length);
}

ZString Text(ZStringView value) {
    return EMMime::EMUnescapeText(value.text, value.length);
}

// A date value as ParseICalendarDate reads it (it needs a NUL end).
int64_t Date(ZStringView value) {
    char buffer[16] = {};
    memcpy(buffer, value.text, size_t(value.length < 15 ? value.length : 15));
    return EMMime::ParseICalendarDate(buffer);
}

void TakeProperty(EMEvent* e, ZStringView name, ZStringView value) {
    if (EMNameStartsWith(name, "UID"))
        e->uid = Text(value);
    else if (EMNameStartsWith(name, "SUMMARY"))
        e->title = Text(value);
    else if (EMNameStartsWith(name, "LOCATION"))
        e->location = Text(value);
    else if (EMNameStartsWith(name, "DESCRIPTION"))
        e->description = Text(value);
    else if (EMNameStartsWith(name, "STATUS"))
        e->status = Text(value);
    else if (EMNameStartsWith(name, "DTSTART"))
        e->startSec = Date(value);
    else if (EMNameStartsWith(name, "DTEND"))
        e->endSec = Date(value);
    else if (EMNameStartsWith(name, "ORGANIZER"))
        e->organizer = Address(value);
    else if (EMNameStartsWith(name, "ATTENDEE")) {
        if (!e->attendees.IsEmpty()) e->attendees.AppendData(", ", 2);
        e->attendees.Append(Address(value));
    }
}

} // namespace

bool EMMime::ParseICalendarEvent(const char* text, EMEvent* event) {
    if (!text || !event || !*text || !HasEvent(text)) return false;
    EMEvent fresh;
    EMEvent::MoveAssign(*event, fresh);
    EMContentLineReader reader(text);
    const char* line;
    int32_t length;
    while (reader.Next(&line, &length)) {
        ZStringView name, value;
        if (EMSplitContentLine(line, length, &name, &value)) TakeProperty(event, name, value);
    }
    return !event->title.IsEmpty() || !event->uid.IsEmpty();
}
