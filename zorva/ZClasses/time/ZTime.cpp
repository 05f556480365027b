/*
 * Reads the system clocks and does calendar arithmetic on signed day counts from 1970-01-01.
 * DaysFromCivil and CivilFromDays are inverses for real dates and share the shift of 719468 days
 * between that day and 0000-03-01. The weekday search and the Unix time split build on them, and
 * no state is kept between calls.
 */
#include "ZTime.h"

#include "ZSysClock.h"

#include <climits>

int64_t ZTime::NowMs() {
    return int64_t(ZSysMonotonicMs());
}
int64_t ZTime::NowUnix() {
    return ZSysUnixTime();
}
uint64_t ZTime::FileTimeNow() {
    return ZSysFileTime();
}

// Eras of 146097 days starting on 0000-03-01 put the leap day last.
int64_t ZTime::DaysFromCivil(int64_t year, int32_t month, int32_t day) {
    // January and February belong to the year that began the March before.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: -1 gives era -1
    // and yoe 399.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yoe = year - era * 400;
    // Months count from March: April 1 gives (153 + 2) / 5 = 31 days.
    int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void ZTime::CivilFromDays(int64_t days, int64_t* year, int32_t* month, int32_t* day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    // Removes leap days before dividing; the last term keeps day 146096 in year 399 rather than
    // 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    *month = int32_t(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

int32_t ZTime::WeekdayFromDays(int64_t days) {
    int64_t w = (days + 4) % 7; // 1970-01-01 was a Thursday
    return int32_t(w < 0 ? w + 7 : w);
}

int32_t ZTime::DaysInMonth(int64_t year, int32_t month) {
    if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

bool ZTime::NthWeekdayOfMonth(int64_t year, int32_t month, int32_t weekday, int32_t n,
                              int64_t* days) {
    if (n == 0 || n > 5 || n < -5 || month < 1 || month > 12 || weekday < 0 || weekday > 6)
        return false;
    int32_t length = DaysInMonth(year, month);
    int64_t first = DaysFromCivil(year, month, 1);
    int32_t day; // 0-based day of the month
    if (n > 0) {
        // If the 1st is a Friday, the first Monday is (1 - 5 + 7) % 7 = 3, the 4th.
        day = (weekday - WeekdayFromDays(first) + 7) % 7 + (n - 1) * 7;
    } else {
        int64_t last = first + length - 1;
        // -1 adds no weeks; -2 steps back one.
        day = length - 1 - (WeekdayFromDays(last) - weekday + 7) % 7 + (n + 1) * 7;
    }
    if (day < 0 || day >= length) return false;
    *days = first + day;
    return true;
}

void ZTime::CivilFromUnix(uint64_t unixSeconds, ZCivilTime* out) {
    if (!out) return;
    uint64_t secs = unixSeconds % 86400;
    int64_t year = 0;
    CivilFromDays(int64_t(unixSeconds / 86400), &year, &out->month, &out->day);
    out->year = year > int64_t(INT32_MAX) ? INT32_MAX : int32_t(year);
    out->hour = int32_t(secs / 3600);
    out->minute = int32_t(secs / 60 % 60);
    out->second = int32_t(secs % 60);
}
