#include <cstring>

#include "EMICalendar.h"
#include "EMMimeDate.h"
#include "ZTime.h"

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date. The fields come from
// unchecked bytes; 64-bit sums keep any of them free of overflow.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yoe = year - era * 400;
    int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t Digits(const char* p, int32_t count) {
    int64_t v = 0;
    for (int32_t i = 0; i < count; i++)
        v = v * 10 + (p[i] - '0');
    return v;
}

} // namespace

ZString EMMime::FormatICalendarUtc(int64_t unixSeconds) {
    if (unixSeconds <= 0) unixSeconds = kEMFallbackTime;
    ZCivilTime t;
    ZTime::CivilFromUnix(uint64_t(unixSeconds), &t);
    ZString out;
    ZString::Format(out, "%04d%02d%02dT%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                    t.second);
    return out;
}

int64_t EMMime::ParseICalendarDate(const char* value) {
    if (!value) return kEMFallbackTime;
    size_t length = strnlen(value, 15);
    if (length < 8) return kEMFallbackTime;
    int64_t sec =
        DaysFromCivil(Digits(value, 4), Digits(value + 4, 2), Digits(value + 6, 2)) * 86400;
    if (value[8] == 'T' && length >= 15)
        sec += Digits(value + 9, 2) * 3600 + Digits(value + 11, 2) * 60 + Digits(value + 13, 2);
    return sec;
}
