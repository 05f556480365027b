/*
 * Formats and parses the compact UTC form of calendar times, leaving the calendar arithmetic to
 * ZTime and using one fallback time for input that is missing or too short.
 */
#include <cstring>

#include "EMICalendar.h"
#include "EMMimeDate.h"
#include "ZTime.h"

namespace {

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
    // Looks at no more than 15 bytes, so a trailing 'Z' or other text has no effect.
    size_t length = strnlen(value, 15);
    if (length < 8) return kEMFallbackTime;
    // Unchecked bytes stay small (two "digits" are within +-2000), so the
    // day arithmetic cannot overflow whatever they are.
    int64_t sec = ZTime::DaysFromCivil(Digits(value, 4), int32_t(Digits(value + 4, 2)),
                                       int32_t(Digits(value + 6, 2))) *
                  86400;
    // "T093000" adds 9 * 3600 + 30 * 60 = 34200 seconds; an incomplete time leaves midnight.
    if (value[8] == 'T' && length >= 15)
        sec += Digits(value + 9, 2) * 3600 + Digits(value + 11, 2) * 60 + Digits(value + 13, 2);
    return sec;
}
