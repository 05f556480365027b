/*
 * Writes one event as a complete calendar, appending line by line to the caller's string. Values
 * taken from the event or the caller go through SanitizeHeaderValue, which keeps each on its own
 * line; fixed text and formatted times skip it. Missing fields get a default or, for some, no line
 * at all.
 */
#include "EMICalendar.h"
#include "EMMailDomain.h"
#include "EMMimeHeader.h"

namespace {

void Line(ZString& out, const char* name, const ZString& value) {
    out.AppendCString(name);
    out.Append(EMMime::SanitizeHeaderValue(value));
    out.AppendCString("\r\n");
}

// This overload writes the value unchanged, so it is for fixed literals; text from outside belongs
// in the ZString one.
void Line(ZString& out, const char* name, const char* value) {
    out.AppendCString(name);
    out.AppendCString(value);
    out.AppendCString("\r\n");
}

ZString OrDefault(const ZString& value, const char* fallback) {
    return value.IsEmpty() ? ZString::FromCString(fallback) : value;
}

} // namespace

namespace EMMime {

void BuildICalendar(ZString& out, const EMEvent& e, const char* method) {
    out.Clear();
    out.Reserve(1024);
    Line(out, "", "BEGIN:VCALENDAR");
    Line(out, "", "VERSION:2.0");
    Line(out, "", "PRODID:-//Brenlow Studio//Brenlow Mail 1.0//CN");
    bool noMethod = method == nullptr || method[0] == '\0';
    // Wrapping the caller's method in a ZString selects the overload that sanitizes.
    Line(out, "METHOD:", noMethod ? ZString::FromCString("REQUEST") : ZString::FromCString(method));
    Line(out, "", "BEGIN:VEVENT");
    ZString fallbackUid = ZString::FromCString("evt-brenlow@");
    fallbackUid.AppendCString(kEMMailDomain);
    Line(out, "UID:", e.uid.IsEmpty() ? fallbackUid : e.uid);
    // The end is measured from the start as written (the fallback for a
    // missing one), so it never lies before it.
    int64_t startSec = e.startSec > 0 ? e.startSec : kICalendarFallbackTime;
    ZString start = FormatICalendarUtc(startSec);
    Line(out, "DTSTAMP:", start);
    Line(out, "DTSTART:", start);
    // With start 1794043800 and end 0, the end becomes 1794047400, written as 20261107T103000Z.
    Line(out, "DTEND:", FormatICalendarUtc(e.endSec > startSec ? e.endSec : startSec + 3600));
    Line(out, "SUMMARY:", e.title);
    Line(out, "LOCATION:", e.location);
    if (!e.organizer.IsEmpty()) Line(out, "ORGANIZER:mailto:", e.organizer);
    if (!e.attendees.IsEmpty()) {
        // The reply state sits among the parameters, before the ':', so this line is built in
        // pieces and the Line call below supplies the rest and the break.
        out.AppendCString("ATTENDEE;RSVP=TRUE;PARTSTAT=");
        out.Append(SanitizeHeaderValue(OrDefault(e.rsvp, "NEEDS-ACTION")));
        Line(out, ":mailto:", e.attendees);
    }
    Line(out, "STATUS:", OrDefault(e.status, "CONFIRMED"));
    if (!e.description.IsEmpty()) Line(out, "DESCRIPTION:", e.description);
    Line(out, "", "END:VEVENT");
    Line(out, "", "END:VCALENDAR");
}

} // namespace EMMime
