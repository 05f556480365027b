#include "ZZoneRule.h"

#include "ZAscii.h"
#include "ZTime.h"

namespace {

constexpr int32_t kDay = 86400;

// A cursor over the rule text; every reader leaves it where it stopped.
struct Cursor {
    const char* p;
    const char* end;
    bool AtEnd() const { return p == end; }
    char Peek() const { return p < end ? *p : '\0'; }
    bool Take(char c) {
        if (Peek() != c) return false;
        p++;
        return true;
    }
};

// Up to maxDigits digits, at least one.
bool Number(Cursor& c, int32_t maxDigits, int32_t* out) {
    int32_t n = 0, count = 0;
    while (count < maxDigits && ZAscii::IsDigit(c.Peek())) {
        n = n * 10 + (*c.p++ - '0');
        count++;
    }
    *out = n;
    return count > 0;
}

// "<+0330>" or a run of letters: what the rule calls its times, not kept.
bool Name(Cursor& c) {
    if (c.Take('<')) {
        const char* from = c.p;
        while (ZAscii::IsDigit(c.Peek()) || ZAscii::IsLetter(c.Peek()) || c.Peek() == '+' ||
               c.Peek() == '-')
            c.p++;
        return c.p > from && c.Take('>');
    }
    const char* from = c.p;
    while (!c.AtEnd() && !ZAscii::IsDigit(*c.p) && *c.p != ':' && *c.p != '.' && *c.p != '+' &&
           *c.p != '-' && *c.p != ',' && *c.p != '<')
        c.p++;
    return c.p > from;
}

// [+|-]h[h..][:mm[:ss]], hours at most maxHours; seconds, signed as written.
bool Duration(Cursor& c, int32_t maxHourDigits, int32_t maxHours, int32_t* out) {
    bool negative = c.Take('-');
    if (!negative) c.Take('+');
    int32_t h = 0, m = 0, s = 0;
    if (!Number(c, maxHourDigits, &h) || h > maxHours) return false;
    if (c.Take(':')) {
        if (!Number(c, 2, &m) || m > 59) return false;
        if (c.Take(':') && (!Number(c, 2, &s) || s > 59)) return false;
    }
    int32_t v = h * 3600 + m * 60 + s;
    *out = negative ? -v : v;
    return true;
}

// A UTC offset as the rule writes it: west of UTC is positive there.
bool Offset(Cursor& c, int32_t* out) {
    int32_t v = 0;
    if (!Duration(c, 2, 24, &v) || v >= kDay || v <= -kDay) return false;
    *out = -v;
    return true;
}

bool Day(Cursor& c, ZZoneRuleDay* d) {
    int32_t a = 0, b = 0, w = 0;
    if (c.Take('J')) {
        if (!Number(c, 3, &a) || a < 1 || a > 365) return false;
        d->kind = ZZoneRuleDay::kJulian;
        d->day = int16_t(a);
    } else if (c.Take('M')) {
        if (!Number(c, 2, &a) || !c.Take('.') || !Number(c, 1, &b) || !c.Take('.') ||
            !Number(c, 1, &w) || a < 1 || a > 12 || b < 1 || b > 5 || w > 6)
            return false;
        d->kind = ZZoneRuleDay::kMonthWeek;
        d->month = int8_t(a);
        d->week = int8_t(b);
        d->weekday = int8_t(w);
    } else {
        if (!Number(c, 3, &a) || a > 365) return false;
        d->kind = ZZoneRuleDay::kZeroBased;
        d->day = int16_t(a);
    }
    d->seconds = 7200;
    return !c.Take('/') || Duration(c, 3, 167, &d->seconds);
}

// Days since 1970-01-01 of the day a rule names in a year.
int64_t DayOfYear(const ZZoneRuleDay& d, int64_t year) {
    int64_t jan1 = ZTime::DaysFromCivil(year, 1, 1);
    if (d.kind == ZZoneRuleDay::kZeroBased) return jan1 + d.day;
    if (d.kind == ZZoneRuleDay::kJulian) {
        bool leap = ZTime::DaysInMonth(year, 2) == 29;
        return jan1 + d.day - 1 + (leap && d.day >= 60);
    }
    int64_t days = 0;
    ZTime::NthWeekdayOfMonth(year, d.month, d.weekday, d.week == 5 ? -1 : d.week, &days);
    return days;
}

} // namespace

bool ZZoneRule::Parse(const char* text, int32_t length) {
    if (!text || length <= 0) return false;
    Cursor c{text, text + length};
    ZZoneRule r;
    if (!Name(c)) return false;
    if (!c.AtEnd() && !Offset(c, &r.standard)) return false;
    if (!c.AtEnd()) {
        if (!Name(c)) return false;
        r.hasDaylight = true;
        r.daylight = r.standard + 3600;
        if (!c.AtEnd() && c.Peek() != ',' && !Offset(c, &r.daylight)) return false;
        if (r.daylight >= kDay || r.daylight <= -kDay) return false;
        if (c.AtEnd()) {
            r.start = {ZZoneRuleDay::kMonthWeek, 3, 2, 0, 0, 7200};
            r.end = {ZZoneRuleDay::kMonthWeek, 11, 1, 0, 0, 7200};
        } else if (!c.Take(',') || !Day(c, &r.start) || !c.Take(',') || !Day(c, &r.end)) {
            return false;
        }
    }
    if (!c.AtEnd()) return false;
    *this = r;
    return true;
}

// The latest change at or before the instant among those of the year
// around it and its neighbours, a start winning a tie: a rule that keeps
// daylight time the whole year ends it at the very moment it starts again.
int32_t ZZoneRule::OffsetAt(int64_t utc) const {
    if (!hasDaylight) return standard;
    // Far beyond any calendar; keeps the arithmetic below in range.
    constexpr int64_t kFar = int64_t(1) << 50;
    utc = utc > kFar ? kFar : utc < -kFar ? -kFar : utc;
    int64_t year = 0;
    int32_t month = 0, day = 0;
    int64_t localDay = (utc + standard) / kDay - ((utc + standard) % kDay < 0);
    ZTime::CivilFromDays(localDay, &year, &month, &day);
    bool found = false, inDaylight = false;
    int64_t latest = 0;
    for (int64_t y = year - 1; y <= year + 1; y++) {
        int64_t on = DayOfYear(start, y) * kDay + start.seconds - standard;
        int64_t off = DayOfYear(end, y) * kDay + end.seconds - daylight;
        if (off <= utc && (!found || off > latest)) {
            latest = off;
            inDaylight = false;
            found = true;
        }
        if (on <= utc && (!found || on >= latest)) {
            latest = on;
            inDaylight = true;
            found = true;
        }
    }
    return inDaylight ? daylight : standard;
}
