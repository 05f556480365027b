// Meeting invitations and replies as iCalendar text with one VEVENT, and
// the first event read back out of iCalendar text that arrives with mail.
//
// The writer's layout is fixed and minimal: CR LF lines, times in UTC,
// values with control characters dropped (so none can start a new line)
// and otherwise unescaped and unfolded. The reader is line-based and
// forgiving: every line of the text is read, later properties win.
#pragma once

#include <cstdint>

#include "EMEvent.h"
#include "ZString.h"

namespace EMMime {

// Written for a missing or unreadable time: 2026-11-07 09:30:00 UTC.
inline constexpr int64_t kICalendarFallbackTime = 1794043800;

// out receives the calendar; method null or "" means "REQUEST". A missing
// uid becomes "evt-brenlow@" and the mail domain; an end not after the
// start becomes start + 1 hour.
void BuildICalendar(ZString& out, const EMEvent& event, const char* method);

// Resets *event and fills it from the text's properties. False (the record
// untouched) without "BEGIN:VEVENT" in the text; otherwise true when a UID
// or a SUMMARY was read.
bool ParseICalendarEvent(const char* text, EMEvent* event);

// "YYYYMMDDTHHMMSSZ" in UTC; 0 or less gives the fallback time.
ZString FormatICalendarUtc(int64_t unixSec);

// A date ("YYYYMMDD") or date-time read as UTC whatever its zone; shorter
// than 8 bytes (or null) gives the fallback time.
int64_t ParseICalendarDate(const char* value);

} // namespace EMMime
