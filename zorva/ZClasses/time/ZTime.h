// Time as the framework reads it: monotonic milliseconds for intervals,
// Unix seconds and 100 ns file-time units for the wall clock, the UTC
// calendar, and the local clock text of log lines.
#pragma once

#include <cstdint>

// UTC calendar fields; month 1-12, day 1-31.
struct ZCivilTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

namespace ZTime {

// Monotonic milliseconds; only differences matter.
int64_t NowMs();
// Seconds since 1970-01-01 UTC.
int64_t NowUnix();
// 100 ns units since 1601-01-01 UTC.
uint64_t FileTimeNow();
// Proleptic Gregorian UTC fields of a Unix time; the year is clamped to
// the signed 32-bit range. Nothing happens for a null record.
void CivilFromUnix(uint64_t unixSeconds, ZCivilTime* out);
// Days since 1970-01-01 of a proleptic Gregorian date, any year (month
// 1-12; the day may run past the month's end).
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
// The date of a signed day count since 1970-01-01.
void CivilFromDays(int64_t days, int64_t* year, int32_t* month, int32_t* day);
// The day of the week of a signed day count since 1970-01-01: 0 for
// Sunday to 6 for Saturday.
int32_t WeekdayFromDays(int64_t days);
// 28 to 31 for month 1-12 of a proleptic Gregorian year.
int32_t DaysInMonth(int64_t year, int32_t month);
// The day count of the nth `weekday` (0 Sunday to 6 Saturday) of a month:
// n 1 to 5 counts from its first day, -1 to -5 from its last. False when
// the month has no such day (most months have no fifth Monday).
bool NthWeekdayOfMonth(int64_t year, int32_t month, int32_t weekday, int32_t n, int64_t* days);
// "HH:MM:SS.mmm" of the local time and a NUL: returns 12, or 0 when the
// buffer is null or smaller than 13 bytes.
int32_t FormatLogClock(char* buffer, int32_t size);

} // namespace ZTime
