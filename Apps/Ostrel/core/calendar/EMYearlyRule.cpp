/*
 * Turns the text of a yearly recurrence rule into numbers and bit sets, then lists the local times
 * it gives in one year. Parse cuts the value at ';' and ReadPart stores each part in a fresh rule,
 * which replaces the old one only once everything has been accepted. InYear goes through the
 * chosen months, builds a mask of days for each and writes the set bits as times, so a day named
 * twice comes out once and in order.
 */
#include "EMYearlyRule.h"

#include "EMICalendarValues.h"
#include "ZTime.h"

namespace EMMime {

namespace {

constexpr const char* kWeekdays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The next comma-separated item of a list; false at its end.
bool NextItem(ZStringView& list, ZStringView* item) {
    if (list.length <= 0) return false;
    int32_t i = 0;
    while (i < list.length && list.text[i] != ',')
        i++;
    *item = {list.text, i};
    int32_t skip = i < list.length ? i + 1 : i;
    list = {list.text + skip, list.length - skip};
    return true;
}

// A signed whole number of 1 to 9 digits within [lo, hi].
bool Integer(ZStringView v, int64_t lo, int64_t hi, int64_t* out) {
    int32_t i = 0;
    bool negative = v.length > 0 && v.text[0] == '-';
    if (v.length > 0 && (v.text[0] == '-' || v.text[0] == '+')) i = 1;
    // Refuses an empty text and a lone sign; nine digits at most keep the sum far from overflow.
    if (i == v.length || v.length - i > 9) return false;
    int64_t n = 0;
    for (; i < v.length; i++) {
        if (v.text[i] < '0' || v.text[i] > '9') return false;
        n = n * 10 + (v.text[i] - '0');
    }
    n = negative ? -n : n;
    *out = n;
    return n >= lo && n <= hi;
}

// Takes the last two characters as the day and whatever precedes them as the count: "-1SU" gives n
// = -1 and day = 0, "SU" gives n = 0. A written 0 is refused, since 0 stands for every such
// weekday.
bool ReadWeekday(ZStringView item, EMYearlyRule::Weekday* out) {
    if (item.length < 2) return false;
    ZStringView name{item.text + item.length - 2, 2};
    int32_t day = -1;
    for (int32_t d = 0; d < 7; d++)
        if (EMSameWord(name, kWeekdays[d])) day = d;
    int64_t n = 0;
    ZStringView number{item.text, item.length - 2};
    if (day < 0 || (number.length > 0 && (!Integer(number, -5, 5, &n) || n == 0))) return false;
    *out = {int8_t(n), int8_t(day)};
    return true;
}

// In the order of kParts: PartOf returns an index into that table, which serves as a Part and as a
// bit number in Parse.
enum Part {
    kFreq,
    kInterval,
    kCount,
    kUntil,
    kByMonth,
    kByMonthDay,
    kByDay,
    kWeekStart,
    kByHour,
    kByMinute,
    kBySecond
};
constexpr const char* kParts[] = {"FREQ",    "INTERVAL",   "COUNT",   "UNTIL",
                                  "BYMONTH", "BYMONTHDAY", "BYDAY",   "WKST",
                                  "BYHOUR",  "BYMINUTE",   "BYSECOND"};

int32_t PartOf(ZStringView key) {
    for (int32_t i = 0; i < int32_t(sizeof kParts / sizeof kParts[0]); i++)
        if (EMSameWord(key, kParts[i])) return i;
    return -1;
}

// The time of day of the change, one value: no zone changes twice a day,
// nor at a leap second.
bool ReadTimePart(ZStringView v, int64_t hi, int8_t* out) {
    int64_t n = 0;
    if (!Integer(v, 0, hi, &n) || v.text[0] == '-' || v.text[0] == '+') return false;
    *out = int8_t(n);
    return true;
}

bool ReadPart(EMYearlyRule& r, int32_t part, ZStringView v) {
    int64_t n = 0;
    ZStringView item;
    switch (part) {
    case kByHour:
        return ReadTimePart(v, 23, &r.hour);
    case kByMinute:
        return ReadTimePart(v, 59, &r.minute);
    case kBySecond:
        return ReadTimePart(v, 59, &r.second);
    case kFreq:
        return EMSameWord(v, "YEARLY");
    case kInterval:
        if (!Integer(v, 1, 100000, &n)) return false;
        r.interval = int32_t(n);
        return true;
    case kCount:
        return Integer(v, 1, 999999999, &r.count);
    case kUntil: {
        EMDateTime t;
        if (!EMReadDateTime(v, &t)) return false;
        r.hasUntil = true;
        r.untilUtc = t.utc;
        // A bare date includes its whole day: 86399 seconds after midnight is 23:59:59.
        r.until = t.date ? t.seconds + 86399 : t.seconds;
        return true;
    }
    case kByMonth:
        while (NextItem(v, &item)) {
            if (!Integer(item, 1, 12, &n)) return false;
            r.months = uint16_t(r.months | 1u << n);
        }
        return r.months != 0;
    case kByMonthDay:
        while (NextItem(v, &item)) {
            if (!Integer(item, -31, 31, &n) || n == 0) return false;
            // -1 sets bit 1 of daysFromEnd, the last day; InYear turns it into a date once the
            // month's length is known.
            if (n > 0)
                r.monthDays |= 1u << n;
            else
                r.daysFromEnd |= 1u << -n;
        }
        return r.monthDays || r.daysFromEnd;
    case kByDay:
        while (NextItem(v, &item)) {
            if (r.weekdayCount == EMYearlyRule::kMaxWeekdays ||
                !ReadWeekday(item, &r.weekdays[r.weekdayCount]))
                return false;
            r.weekdayCount++;
        }
        return r.weekdayCount > 0;
    default:
        return true; // WKST: weeks play no part in a monthly day
    }
}

} // namespace

bool EMYearlyRule::Parse(ZStringView value) {
    EMYearlyRule r;
    uint32_t seen = 0;
    int32_t i = 0;
    while (i < value.length) {
        int32_t from = i;
        while (i < value.length && value.text[i] != ';')
            i++;
        ZStringView item{value.text + from, i - from};
        i++;
        if (item.length == 0) continue;
        int32_t eq = 0;
        while (eq < item.length && item.text[eq] != '=')
            eq++;
        int32_t part = eq < item.length ? PartOf({item.text, eq}) : -1;
        // Fails on an item without '=', an unknown key or a key seen before. The seen test comes
        // before ReadPart, which would otherwise add a second BYMONTH to the first.
        if (part < 0 || (seen & (1u << part)) ||
            !ReadPart(r, part, {item.text + eq + 1, item.length - eq - 1}))
            return false;
        seen |= 1u << part;
    }
    // Weekdays of a yearly rule without BYMONTH count in the whole year.
    if (!(seen & (1u << kFreq)) || (r.weekdayCount && !r.months)) return false;
    *this = r;
    return true;
}

int32_t EMYearlyRule::InYear(int64_t year, int64_t start, int64_t* out, int32_t max,
                             int64_t* work) const {
    // Division rounds toward zero, so a negative start with a partial day needs one day less: -1
    // gives day -1 and time of day 86399.
    int64_t startDays = start / 86400 - (start % 86400 < 0);
    int64_t timeOfDay = start - startDays * 86400;
    // Each unit the rule leaves out comes from the start: BYHOUR=2 with a start at 03:30:15 gives
    // 02:30:15, or 9015.
    if (hour >= 0 || minute >= 0 || second >= 0)
        timeOfDay = (hour >= 0 ? hour : timeOfDay / 3600) * 3600 +
                    (minute >= 0 ? minute : timeOfDay / 60 % 60) * 60 +
                    (second >= 0 ? second : timeOfDay % 60);
    int64_t startYear = 0;
    int32_t startMonth = 0, startDay = 0;
    ZTime::CivilFromDays(startDays, &startYear, &startMonth, &startDay);
    // Days of the month without months fall in every month of the year.
    uint16_t monthSet = months                       ? months
                        : (monthDays || daysFromEnd) ? uint16_t(0x1ffe)
                                                     : uint16_t(1u << startMonth);
    int32_t found = 0;
    for (int32_t m = 1; m <= 12; m++) {
        if (!(monthSet & (1u << m))) continue;
        ++*work;
        int32_t length = ZTime::DaysInMonth(year, m);
        int64_t first = ZTime::DaysFromCivil(year, m, 1);
        // Keeps bits 0 to length, cutting days the month lacks. For 31 days the shift leaves 0 and
        // the subtraction sets all 32 bits.
        uint32_t byMonthDay = monthDays & ((2u << length) - 1);
        // Day d from the end is length - d + 1: in a month of 30 days, bit 1 becomes day 30.
        for (int32_t d = 1; d <= length; d++)
            if (daysFromEnd & (1u << d)) byMonthDay |= 1u << (length - d + 1);
        uint32_t mask = 0;
        if (weekdayCount) {
            for (int32_t w = 0; w < weekdayCount; w++) {
                int64_t days = 0;
                if (weekdays[w].n != 0) {
                    if (ZTime::NthWeekdayOfMonth(year, m, weekdays[w].day, weekdays[w].n, &days))
                        mask |= 1u << (days - first + 1);
                    continue;
                }
                // First such weekday of the month: if day 1 is a Wednesday (3), Sunday (0) gives
                // (0 - 3 + 7) % 7 + 1 = 5, then 12, 19 and 26.
                int32_t d = (weekdays[w].day - ZTime::WeekdayFromDays(first) + 7) % 7 + 1;
                for (; d <= length; d += 7)
                    mask |= 1u << d;
            }
            // Both kinds of day must agree: BYDAY=SU with month days 8 to 14 leaves the second
            // Sunday.
            if (monthDays || daysFromEnd) mask &= byMonthDay;
        } else if (monthDays || daysFromEnd) {
            mask = byMonthDay;
        } else if (startDay <= length) {
            mask = 1u << startDay;
        }
        for (int32_t d = 1; d <= length && found < max; d++)
            if (mask & (1u << d)) out[found++] = (first + d - 1) * 86400 + timeOfDay;
    }
    return found;
}

} // namespace EMMime
