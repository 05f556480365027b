#include <cstring>

#include "EMContentLine.h"
#include "EMEventTimes.h"
#include "EMICalendar.h"
#include "EMICalendarValues.h"
#include "EMMimeReader.h"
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

using EMMime::kEMMaxLongValueBytes;
using EMMime::kEMMaxShortValueBytes;

// The address after the first "mailto:" (any case), else the whole value.
ZString Address(ZStringView value, bool cut) {
    for (int32_t i = 0; i + 7 <= value.length; i++)
        if (ZAscii::StartsWithNoCase(value.text + i, value.length - i, "mailto:")) {
            value = {value.text + i + 7, value.length - i - 7};
            break;
        }
    int32_t keep = value.length > kEMMaxShortValueBytes ? kEMMaxShortValueBytes + 1 : value.length;
    ZString address = ZString::FromData(value.text, keep);
    EMMime::EMCutValue(address, kEMMaxShortValueBytes, cut);
    return address;
}

// A UTC date value as ParseICalendarDate reads it (it needs a NUL end).
int64_t Date(ZStringView value) {
    char buffer[16] = {};
    memcpy(buffer, value.text, size_t(value.length < 15 ? value.length : 15));
    return EMMime::ParseICalendarDate(buffer);
}

// Every attendee of the event, up to the long-text limit: the list then
// ends with the cut mark once.
void AddAttendee(EMEvent* e, ZStringView value, bool cut) {
    ZString& list = e->attendees;
    if (list.Length() >= kEMMaxLongValueBytes) {
        if (!list.EndsWith(ZStringView{kEMCutMark, 3})) list.AppendCString(kEMCutMark);
        return;
    }
    if (!list.IsEmpty()) list.AppendData(", ", 2);
    list.Append(Address(value, cut));
    EMMime::EMCutValue(list, kEMMaxLongValueBytes, false);
}

// A SEQUENCE value: its leading digits, at most INT32_MAX; 0 for none.
int32_t Sequence(ZStringView value) {
    int64_t n = 0;
    for (int32_t i = 0; i < value.length && value.text[i] >= '0' && value.text[i] <= '9'; i++) {
        n = n * 10 + (value.text[i] - '0');
        if (n > INT32_MAX) return INT32_MAX;
    }
    return int32_t(n);
}

// An empty RECURRENCE-ID still names one occurrence, just not which.
void RecurrenceId(EMEvent* e, ZString value) {
    e->recurrenceId = value.IsEmpty() ? ZString::FromCString("?") : value;
}

// What the event's own lines give; its start and end wait for the zones.
struct EventLines {
    EMEvent* e;
    EMMime::EMTimeValue start, end;
};

void TakeProperty(EventLines& lines, ZStringView name, ZStringView value, bool cut) {
    EMEvent* e = lines.e;
    auto text = [&](int32_t limit) { return EMMime::EMValueText(value, limit, cut); };
    if (EMNameStartsWith(name, "UID"))
        e->uid = text(kEMMaxShortValueBytes);
    else if (EMNameStartsWith(name, "SUMMARY"))
        e->title = text(kEMMaxShortValueBytes);
    else if (EMNameStartsWith(name, "LOCATION"))
        e->location = text(kEMMaxShortValueBytes);
    else if (EMNameStartsWith(name, "DESCRIPTION"))
        e->description = text(kEMMaxLongValueBytes);
    else if (EMNameStartsWith(name, "STATUS"))
        e->status = text(kEMMaxShortValueBytes);
    else if (EMNameStartsWith(name, "DTSTART"))
        lines.start.Take(name, value);
    else if (EMNameStartsWith(name, "DTEND"))
        lines.end.Take(name, value);
    else if (EMNameStartsWith(name, "DTSTAMP"))
        e->stampSec = Date(value);
    else if (EMNameStartsWith(name, "SEQUENCE"))
        e->sequence = Sequence(value);
    else if (EMNameStartsWith(name, "ORGANIZER"))
        e->organizer = Address(value, cut);
    else if (EMNameStartsWith(name, "ATTENDEE"))
        AddAttendee(e, value, cut);
    else if (EMNameStartsWith(name, "RECURRENCE-ID"))
        RecurrenceId(e, text(kEMMaxShortValueBytes));
}

// The components open at a line, each known by a hash of its name, so that
// an END closes the innermost one of its name and whatever it left open.
class Components {
public:
    static constexpr int32_t kMaxDepth = 64;

    void Begin(ZStringView name) {
        if (m_depth == kMaxDepth) {
            m_deeper++;
            return;
        }
        m_open[m_depth++] = Key(name);
        if (m_eventDepth == 0 && EMMime::EMSameWord(name, "VEVENT")) m_eventDepth = m_depth;
        if (m_zoneDepth == 0 && EMMime::EMSameWord(name, "VTIMEZONE")) m_zoneDepth = m_depth;
    }
    void End(ZStringView name) {
        if (m_deeper) {
            m_deeper--;
            return;
        }
        uint32_t key = Key(name);
        for (int32_t i = m_depth - 1; i >= 0; i--)
            if (m_open[i] == key) {
                m_depth = i;
                break;
            }
        if (m_eventDepth > m_depth) m_eventDepth = -1; // read, and never again
        if (m_zoneDepth > m_depth) m_zoneDepth = 0;
    }
    // The line stands in the first VEVENT itself, not in a part of it.
    bool InEvent() const { return m_eventDepth > 0 && m_eventDepth == m_depth && m_deeper == 0; }
    // A VTIMEZONE is open; one inside it is a part of it, not a zone.
    bool InZone() const { return m_zoneDepth > 0; }

private:
    static uint32_t Key(ZStringView name) {
        uint32_t h = 2166136261u;
        for (int32_t i = 0; i < name.length; i++)
            h = (h ^ uint8_t(ZAscii::Upper(name.text[i]))) * 16777619u;
        return h;
    }

    uint32_t m_open[kMaxDepth] = {};
    int32_t m_depth = 0;
    int32_t m_deeper = 0;     // opened past kMaxDepth
    int32_t m_eventDepth = 0; // 0 before the first VEVENT, -1 after it
    int32_t m_zoneDepth = 0;  // of the open VTIMEZONE, 0 when none is
};

} // namespace

bool EMMime::ParseICalendarEvent(const char* text, EMEvent* event) {
    if (!text || !event || !*text || !HasEvent(text)) return false;
    EMEvent fresh;
    EMEvent::MoveAssign(*event, fresh);
    EventLines lines{event, {}, {}};
    EMEventTimes times;
    Components components;
    EMContentLineReader reader(text);
    const char* line;
    int32_t length;
    while (reader.Next(&line, &length)) {
        ZStringView name, value;
        if (!EMSplitQuotedContentLine(line, length, &name, &value)) continue;
        bool inZone = components.InZone();
        if (EMSameWord(name, "BEGIN")) {
            components.Begin(value);
            if (!inZone && components.InZone()) times.AddZoneBlock(reader.Rest());
        } else if (EMSameWord(name, "END")) {
            components.End(value);
            if (inZone && !components.InZone()) times.EndZoneBlock(reader.Rest());
        } else if (components.InEvent()) {
            TakeProperty(lines, name, value, reader.Cut());
        }
    }
    if (lines.start.set) event->startSec = times.Instant(lines.start);
    if (lines.end.set) event->endSec = times.Instant(lines.end);
    return !event->title.IsEmpty() || !event->uid.IsEmpty();
}

ZString EMMime::ICalendarMethod(const char* text) {
    EMContentLineReader reader(text ? text : "");
    const char* line;
    int32_t length;
    while (reader.Next(&line, &length)) {
        ZStringView name, value;
        if (!EMSplitContentLine(line, length, &name, &value) || !EMNameStartsWith(name, "METHOD"))
            continue;
        ZString method = EMValueText(value, kEMMaxShortValueBytes, reader.Cut());
        method.MakeUpper();
        return method;
    }
    return ZString();
}

int32_t EMMime::CompareICalendarVersions(const EMEvent& a, const EMEvent& b) {
    if (a.sequence != b.sequence) return a.sequence < b.sequence ? -1 : 1;
    if (a.stampSec != b.stampSec) return a.stampSec < b.stampSec ? -1 : 1;
    return 0;
}

void EMMime::BoundICalendarText(ZString& text) {
    if (text.Length() <= kEMMaxCalendarTextBytes) return;
    EMEvent event;
    ZString kept;
    if (ParseICalendarEvent(text.CStr(), &event)) BuildICalendar(kept, event, "REQUEST");
    text = kept;
}
