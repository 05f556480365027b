// A POSIX TZ rule, as the TZ variable and the footer of a TZif file write
// it ("CET-1CEST,M3.5.0,M10.5.0/3"): standard time, and daylight time
// between two dates that recur every year.
#pragma once

#include <cstdint>

// One end of daylight time: a day of the year and a local time on it.
struct ZZoneRuleDay {
    enum Kind : uint8_t { kJulian, kZeroBased, kMonthWeek };
    Kind kind = kMonthWeek;
    int8_t month = 0;    // kMonthWeek: 1-12
    int8_t week = 0;     // kMonthWeek: 1-4, or 5 for the last
    int8_t weekday = 0;  // kMonthWeek: 0 Sunday to 6 Saturday
    int16_t day = 0;     // kJulian: 1-365, never counting 29 February; kZeroBased: 0-365
    int32_t seconds = 0; // local time on that day, -167 to 167 hours
};

struct ZZoneRule {
    int32_t standard = 0; // offsets east of UTC, in seconds
    int32_t daylight = 0;
    bool hasDaylight = false;
    ZZoneRuleDay start; // daylight time begins (at this standard time)
    ZZoneRuleDay end;   // and ends (at this daylight time)

    // The rule of the whole text; false, rule unchanged, when the text is
    // not one or an offset reaches a day. Daylight time without dates takes
    // the US dates (M3.2.0,M11.1.0), as the C library does.
    bool Parse(const char* text, int32_t length);
    // The offset in force at a Unix time.
    int32_t OffsetAt(int64_t utc) const;
};
