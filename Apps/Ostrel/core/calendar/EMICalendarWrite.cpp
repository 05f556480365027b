#include "EMICalendar.h"

#include "EMContentLine.h"
#include "EMMailDomain.h"
#include "EMMimeDate.h"
#include "EMMimeHeader.h"

namespace {

constexpr const char kProdId[] = "PRODID:-//Brenlow Studio//Brenlow Mail 1.0//CN";

void Line(ZString& out, const char* head, const ZString& value) {
    out.AppendCString(head);
    out.Append(value);
    out.AppendData("\r\n", 2);
}

void Line(ZString& out, const char* text) {
    out.AppendCString(text);
    out.AppendData("\r\n", 2);
}

// A TEXT value: no control byte may start a new line, and backslashes are
// doubled so readers do not take them for escapes.
ZString Text(const ZString& value) {
    return EMMime::EMEscapeBackslashes(EMMime::SanitizeHeaderValue(value));
}

ZString OrDefault(ZString value, const char* fallback) {
    if (value.IsEmpty()) value.AssignCString(fallback);
    return value;
}

} // namespace

void EMMime::BuildICalendar(ZString& out, const EMEvent& event, const char* method) {
    out.Clear();
    out.Reserve(1024);
    Line(out, "BEGIN:VCALENDAR");
    Line(out, "VERSION:2.0");
    Line(out, kProdId);
    Line(out, "METHOD:", OrDefault(SanitizeHeaderCString(method), "REQUEST"));
    Line(out, "BEGIN:VEVENT");
    ZString uid = Text(event.uid);
    if (uid.IsEmpty()) uid = ZString::FromCString("evt-brenlow@") + kEMMailDomain;
    Line(out, "UID:", uid);
    // A missing start is written as the fallback time; the end must follow
    // that time, not the missing one, or the event would end in 1970.
    int64_t startSec = event.startSec > 0 ? event.startSec : kEMFallbackTime;
    ZString start = FormatICalendarUtc(startSec);
    int64_t end = event.endSec > startSec ? event.endSec : startSec + 3600;
    Line(out, "DTSTAMP:", start);
    Line(out, "DTSTART:", start);
    Line(out, "DTEND:", FormatICalendarUtc(end));
    Line(out, "SUMMARY:", Text(event.title));
    Line(out, "LOCATION:", Text(event.location));
    if (!event.organizer.IsEmpty())
        Line(out, "ORGANIZER:mailto:", SanitizeHeaderValue(event.organizer));
    if (!event.attendees.IsEmpty()) {
        out.AppendCString("ATTENDEE;RSVP=TRUE;PARTSTAT=");
        out.Append(OrDefault(SanitizeHeaderValue(event.rsvp), "NEEDS-ACTION"));
        Line(out, ":mailto:", SanitizeHeaderValue(event.attendees));
    }
    Line(out, "STATUS:", OrDefault(Text(event.status), "CONFIRMED"));
    if (!event.description.IsEmpty()) Line(out, "DESCRIPTION:", Text(event.description));
    Line(out, "END:VEVENT");
    Line(out, "END:VCALENDAR");
}
