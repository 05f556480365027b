// A yearly RRULE as the STANDARD and DAYLIGHT parts of a VTIMEZONE write
// it: FREQ=YEARLY with BYMONTH, BYDAY ("-1SU", "2SU", or "SU" for every
// Sunday), BYMONTHDAY, INTERVAL, UNTIL, COUNT and WKST, and the time of
// the change as some servers repeat it: BYHOUR, BYMINUTE and BYSECOND of
// one value each.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

struct EMYearlyRule {
    static constexpr int32_t kMaxWeekdays = 16;
    struct Weekday {
        int8_t n;   // 1-5 from the month's start, -1 to -5 from its end, 0 every one
        int8_t day; // 0 Sunday to 6 Saturday
    };

    int32_t interval = 1;
    uint16_t months = 0;      // bit m for month m; none: every month for
                              // days of the month, else the start's month
    uint32_t monthDays = 0;   // bit d for day d of the month
    uint32_t daysFromEnd = 0; // bit d for the dth day from the month's end
    Weekday weekdays[kMaxWeekdays] = {};
    int32_t weekdayCount = 0;
    bool hasUntil = false;
    bool untilUtc = false; // until is UTC, else local time
    int64_t until = 0;     // the last second an occurrence may start at
    int64_t count = 0;     // 0: no count
    // The time of day of each occurrence, where the rule names it; -1:
    // the start's.
    int8_t hour = -1, minute = -1, second = -1;

    // The rule of an RRULE value; false for one of another form (another
    // FREQ, BYSETPOS, BYWEEKNO and the like, BYDAY without BYMONTH, more
    // than one time of change a day, a part given twice or out of range).
    bool Parse(ZStringView value);

    // The local times (seconds, as if UTC) at which the rule falls in a
    // year, in time order, at the hour, minute, second, month and day the
    // rule names, and those of `start` where it names none; at most `max`
    // of them. Interval, start, until and count are the caller's. *work
    // grows by the months looked at.
    int32_t InYear(int64_t year, int64_t start, int64_t* out, int32_t max, int64_t* work) const;
};

} // namespace EMMime
