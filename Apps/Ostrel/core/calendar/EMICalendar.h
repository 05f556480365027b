// Meeting invitations and replies as iCalendar text with one VEVENT, and
// the event read back out of iCalendar text that arrives with mail.
#pragma once

#include <cstdint>

#include "EMEvent.h"
#include "ZString.h"

namespace EMMime {

// The event as a fixed CR LF layout: VCALENDAR with VERSION, PRODID and
// METHOD (method null or empty means "REQUEST"), then one VEVENT with UID,
// DTSTAMP and DTSTART (both the start), DTEND (an hour after the start
// unless the end is later), SUMMARY, LOCATION, ORGANIZER and ATTENDEE when
// set, STATUS and DESCRIPTION when set. Values lose their control
// characters and their backslashes are doubled; lines are not folded.
void BuildICalendar(ZString& out, const EMEvent& event, const char* method);

// Resets the record and fills it from the text's first VEVENT: its own
// content lines (folded lines joined, text escapes undone, a later
// property replacing an earlier one), not those of its VALARMs, of other
// components or of a later VEVENT; attendees are that event's. SEQUENCE
// and DTSTAMP (UTC) give the version the text is of (sequence, stampSec).
// RECURRENCE-ID, which makes the VEVENT speak of one occurrence of a
// repeating meeting, is kept as its value (recurrenceId; "?" when empty).
// DTSTART and DTEND: a date is midnight UTC; a time ending in Z is UTC; a
// time with a TZID is read in that zone, by the text's VTIMEZONE of that
// TZID, else by the system's zone database for an IANA name, else as UTC;
// a floating time is the user's local time. What is kept is bounded
// whatever the text holds: the description and the attendee list at
// kEMMaxLongValueBytes, every other text at kEMMaxShortValueBytes
// (EMContentLine.h), a longer one cut and marked "…"; a VTIMEZONE is read
// within a fixed bound of work, or not used. False, record untouched, for
// null or empty text or text without "BEGIN:VEVENT" (any case); otherwise
// true when a UID or a title was read.
bool ParseICalendarEvent(const char* text, EMEvent* event);

// The text's METHOD (the first one) in upper case; empty when it has none.
ZString ICalendarMethod(const char* text);

// The order of two versions of one event, as an organiser's updates are
// ordered: by sequence, then by stampSec. Negative when a is older than b,
// 0 for the same version, positive when a is newer.
int32_t CompareICalendarVersions(const EMEvent& a, const EMEvent& b);

// The most of an invitation's iCalendar text that is passed on with a
// message's details.
inline constexpr int32_t kEMMaxCalendarTextBytes = 1 << 20;
// A longer text becomes the event read from it, written as BuildICalendar
// writes an invitation ("REQUEST"), or empty when it holds no event (the
// message file still holds the text whole). A shorter one stays as it is.
void BoundICalendarText(ZString& text);

// "YYYYMMDDTHHMMSSZ" in UTC; 0 or less gives the fallback time.
ZString FormatICalendarUtc(int64_t unixSeconds);

// Unix seconds of "YYYYMMDD" (midnight) or "YYYYMMDDTHHMMSS[Z]", the
// fields read as UTC (ParseICalendarEvent applies the zones). Digits are
// not checked; null or fewer than 8 bytes gives the fallback time.
int64_t ParseICalendarDate(const char* value);

} // namespace EMMime
