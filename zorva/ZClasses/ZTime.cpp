/*
 * Forwards clock reads to the system layer and splits Unix seconds into a calendar date and time
 * by integer arithmetic alone, with no time zone applied.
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

void ZTime::CivilFromUnix(uint64_t unixSeconds, ZCivilTime* out) {
    if (!out) return;
    uint64_t days = unixSeconds / 86400;
    uint64_t secs = unixSeconds % 86400;
    // Eras of 146097 days starting on 0000-03-01 put the leap day last.
    uint64_t z = days + 719468;
    uint64_t era = z / 146097;
    uint64_t doe = z - era * 146097;
    uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so doy 365 gives mp 11, which is February, and day 29.
    uint64_t mp = (5 * doy + 2) / 153;
    uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Huge inputs clamp the year only; the other fields stay as computed.
    out->year = year > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(year);
    out->month = int32_t(month);
    out->day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    out->hour = int32_t(secs / 3600);
    out->minute = int32_t(secs / 60 % 60);
    out->second = int32_t(secs % 60);
}
