/*
 * Converts between Unix seconds and the compact UTC text of iCalendar times. Writing leaves the
 * calendar split to ZTime; reading counts days with the integer arithmetic here and adds the time
 * of day. Neither way reports an error: both fall back to one fixed time.
 */
#include "EMICalendar.h"
#include "ZTime.h"

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    // Rounds down where '/' rounds toward zero: -1 by 400 gives -1, which January of year 0000
    // needs.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years start in March here, so a leap day comes last: 1970-01-01 is day 306 of year 1969 and
    // yields 0.
    y -= m <= 2;
    int64_t era = FloorDiv(y, 400);
    int64_t yoe = y - era * 400;
    int64_t mp = m > 2 ? m - 3 : m + 9;
    int64_t doy = (153 * mp + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Unvalidated on purpose: each byte counts as the digit it would be.
int64_t Digits(const char* p, int32_t count) {
    int64_t value = 0;
    for (int32_t i = 0; i < count; ++i)
        value = value * 10 + (p[i] - '0');
    return value;
}

} // namespace

namespace EMMime {

ZString FormatICalendarUtc(int64_t unixSec) {
    if (unixSec <= 0) unixSec = kICalendarFallbackTime;
    ZCivilTime t;
    ZTime::CivilFromUnix(static_cast<uint64_t>(unixSec), &t);
    ZString out;
    ZString::Format(out, "%04d%02d%02dT%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                    t.second);
    return out;
}

int64_t ParseICalendarDate(const char* value) {
    if (value == nullptr) return kICalendarFallbackTime;
    int32_t length = 0;
    while (length < 15 && value[length] != '\0')
        ++length;
    if (length < 8) return kICalendarFallbackTime;
    int64_t seconds =
        DaysFromCivil(Digits(value, 4), Digits(value + 4, 2), Digits(value + 6, 2)) * 86400;
    // Byte 8 is readable, at worst the NUL; an incomplete time leaves midnight.
    if (value[8] == 'T' && length >= 15)
        seconds += Digits(value + 9, 2) * 3600 + Digits(value + 11, 2) * 60 + Digits(value + 13, 2);
    return seconds;
}

} // namespace EMMime
