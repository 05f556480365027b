// Value forms and parameters of iCalendar properties, read strictly: what
// a zone's rules are built from must be what it says, or not used.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

// A DATE ("YYYYMMDD") or DATE-TIME ("YYYYMMDDTHHMMSS", optionally ending
// in "Z") of valid fields: its seconds as if UTC, whether it was a date
// and whether it ended in Z. False for anything else.
struct EMDateTime {
    int64_t seconds;
    bool date;
    bool utc;
};
bool EMReadDateTime(ZStringView value, EMDateTime* out);

// A UTC offset, "+HHMM" or "-HHMM" with optional seconds: seconds east of
// UTC, under a day either way. False for anything else.
bool EMReadUtcOffset(ZStringView value, int32_t* seconds);

// The value of a property's parameter (as "TZID" in
// "DTSTART;TZID=Europe/Berlin"), its name matched in any case, a quoted
// value without its quotes; the first such parameter. False when the
// property has none.
bool EMParameter(ZStringView name, const char* parameter, ZStringView* value);

// Whether text equals word, ASCII case ignored.
bool EMSameWord(ZStringView text, const char* word);
// Whether a line's name part (name and parameters) is of the property
// named, ASCII case ignored: "RDATE" and "RDATE;VALUE=DATE" are RDATE.
bool EMIsProperty(ZStringView name, const char* property);

} // namespace EMMime
