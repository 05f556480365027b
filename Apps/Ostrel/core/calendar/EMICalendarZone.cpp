#include "EMICalendarZone.h"

#include "EMContentLine.h"
#include "EMICalendarValues.h"
#include "EMYearlyRule.h"
#include "ZTime.h"
#include "ZTimeZone.h"

#include <cstring>

namespace EMMime {

namespace {

constexpr int64_t kDay = 86400;
// Local times within this reach of the time read are the ones whose
// changes are kept: offsets are under a day, so these cover every instant
// the time may name, a day either side.
constexpr int64_t kReach = 3 * kDay;
constexpr int32_t kMaxNear = 8;   // changes of one part near the time
constexpr int32_t kMaxTable = 32; // of all parts
constexpr int32_t kMaxRules = 4;  // RRULEs of one part
constexpr int32_t kMaxInYear = 12 * 31;

int64_t YearOf(int64_t local) {
    int64_t year = 0;
    int32_t month = 0, day = 0;
    ZTime::CivilFromDays(local / kDay - (local % kDay < 0), &year, &month, &day);
    return year;
}

// The local times at which one part begins, as far as they matter for
// the time read: the latest before its reach, those within it, and the
// earliest of all.
struct Onsets {
    int64_t lo = 0, hi = 0;
    bool hasBefore = false, hasEarliest = false, overflow = false;
    int64_t before = 0, earliest = 0;
    int64_t near[kMaxNear] = {};
    int32_t nearCount = 0;

    void Add(int64_t t) {
        if (!hasEarliest || t < earliest) earliest = t;
        hasEarliest = true;
        if (t < lo) {
            if (!hasBefore || t > before) before = t;
            hasBefore = true;
        } else if (t <= hi) {
            if (nearCount == kMaxNear)
                overflow = true;
            else
                near[nearCount++] = t;
        }
    }
};

// One STANDARD or DAYLIGHT part.
struct Part {
    bool hasStart = false, hasFrom = false, hasTo = false, bad = false;
    int64_t start = 0;
    int32_t from = 0, to = 0;
    EMYearlyRule rules[kMaxRules];
    int32_t ruleCount = 0;
    Onsets onsets;
};

struct Change {
    int64_t at;
    int32_t offset;
};

// The changes of all parts, in UTC.
struct Table {
    bool any = false, hasBefore = false;
    int64_t earliestAt = 0, beforeAt = 0;
    int32_t earliestFrom = 0, beforeTo = 0;
    Change near[kMaxTable + 1] = {}; // and room for the latest before them
    int32_t nearCount = 0;
};

// The first year from `year` on (or the last up to it) that a rule of
// this interval falls in, never before its start year.
int64_t AlignUp(int64_t year, int64_t startYear, int64_t interval) {
    if (year <= startYear) return startYear;
    return startYear + (year - startYear + interval - 1) / interval * interval;
}
int64_t AlignDown(int64_t year, int64_t startYear, int64_t interval) {
    return startYear + (year - startYear) / interval * interval;
}

// Adds the rule's occurrences that matter to the part's onsets; false when
// the work ran out.
bool Expand(const EMYearlyRule& rule, Part& part, int64_t* work) {
    int64_t buffer[kMaxInYear];
    Onsets& o = part.onsets;
    int64_t startYear = YearOf(part.start);
    int64_t interval = rule.interval;
    int64_t last = INT64_MAX; // the last local time an occurrence may have
    if (rule.hasUntil) last = rule.untilUtc ? rule.until + part.from : rule.until;
    if (rule.count == 1) last = part.start;
    if (rule.count > 1) {
        // The start counts as the first occurrence, whether it fits or not.
        int64_t counted = 1;
        int64_t endYear = YearOf(o.hi);
        for (int64_t y = startYear; counted < rule.count && y <= endYear; y += interval) {
            int32_t n = rule.InYear(y, part.start, buffer, kMaxInYear, work);
            if (*work > kEMMaxZoneWork) return false;
            for (int32_t i = 0; i < n && counted < rule.count; i++)
                if (buffer[i] > part.start && buffer[i] <= last && ++counted == rule.count)
                    last = buffer[i];
        }
    }
    bool before = false;
    int64_t fromYear = AlignUp(YearOf(o.lo), startYear, interval);
    for (int64_t y = fromYear; y <= YearOf(o.hi); y += interval) {
        int32_t n = rule.InYear(y, part.start, buffer, kMaxInYear, work);
        if (*work > kEMMaxZoneWork) return false;
        for (int32_t i = 0; i < n; i++)
            if (buffer[i] > part.start && buffer[i] <= last) {
                o.Add(buffer[i]);
                before |= buffer[i] < o.lo;
            }
    }
    if (before) return true;
    // The latest occurrence before the reach, looked for year by year back.
    int64_t back = YearOf(o.lo) - 1;
    if (last != INT64_MAX && YearOf(last) < back) back = YearOf(last);
    if (back < startYear) return true;
    for (int64_t y = AlignDown(back, startYear, interval); y >= startYear; y -= interval) {
        int32_t n = rule.InYear(y, part.start, buffer, kMaxInYear, work);
        if (*work > kEMMaxZoneWork) return false;
        for (int32_t i = n - 1; i >= 0; i--)
            if (buffer[i] > part.start && buffer[i] <= last && buffer[i] < o.lo) {
                o.Add(buffer[i]);
                return true;
            }
    }
    return true;
}

// Every value of an RDATE line: date-times, dates, or periods (their start).
void AddDates(Part& part, ZStringView name, ZStringView value) {
    ZStringView type{};
    bool period = EMParameter(name, "VALUE", &type) && EMSameWord(type, "PERIOD");
    int32_t i = 0;
    while (i < value.length) {
        int32_t from = i;
        while (i < value.length && value.text[i] != ',')
            i++;
        ZStringView item{value.text + from, i - from};
        i++;
        if (period)
            for (int32_t k = 0; k < item.length; k++)
                if (item.text[k] == '/') item.length = k;
        EMDateTime t;
        if (!EMReadDateTime(item, &t)) {
            part.bad = true;
            return;
        }
        part.onsets.Add(t.seconds);
    }
}

void TakePartLine(Part& part, ZStringView name, ZStringView value) {
    EMDateTime t{};
    if (EMIsProperty(name, "DTSTART")) {
        part.hasStart = EMReadDateTime(value, &t);
        part.start = t.seconds;
        part.bad |= !part.hasStart;
    } else if (EMIsProperty(name, "TZOFFSETFROM")) {
        part.hasFrom = EMReadUtcOffset(value, &part.from);
        part.bad |= !part.hasFrom;
    } else if (EMIsProperty(name, "TZOFFSETTO")) {
        part.hasTo = EMReadUtcOffset(value, &part.to);
        part.bad |= !part.hasTo;
    } else if (EMIsProperty(name, "RRULE")) {
        if (part.ruleCount == kMaxRules || !part.rules[part.ruleCount].Parse(value))
            part.bad = true;
        else
            part.ruleCount++;
    } else if (EMIsProperty(name, "RDATE")) {
        AddDates(part, name, value);
    }
}

// The part's changes into the table; false when the part cannot be read.
bool EndPart(Part& part, Table& table, int64_t* work) {
    ++*work;
    if (part.bad || !part.hasStart || !part.hasFrom || !part.hasTo || *work > kEMMaxZoneWork)
        return false;
    part.onsets.Add(part.start);
    for (int32_t r = 0; r < part.ruleCount; r++)
        if (!Expand(part.rules[r], part, work)) return false;
    const Onsets& o = part.onsets;
    if (o.overflow) return false;
    int64_t earliest = o.earliest - part.from;
    if (!table.any || earliest < table.earliestAt) {
        table.earliestAt = earliest;
        table.earliestFrom = part.from;
    }
    table.any = true;
    if (o.hasBefore && (!table.hasBefore || o.before - part.from > table.beforeAt)) {
        table.beforeAt = o.before - part.from;
        table.beforeTo = part.to;
        table.hasBefore = true;
    }
    for (int32_t i = 0; i < o.nearCount; i++) {
        if (table.nearCount == kMaxTable) return false;
        table.near[table.nearCount++] = {o.near[i] - part.from, part.to};
    }
    return true;
}

void FillZone(Table& table, ZTimeZone* zone) {
    if (table.hasBefore) table.near[table.nearCount++] = {table.beforeAt, table.beforeTo};
    Change* c = table.near;
    for (int32_t i = 1; i < table.nearCount; i++)
        for (int32_t j = i; j > 0 && c[j].at < c[j - 1].at; j--) {
            Change t = c[j];
            c[j] = c[j - 1];
            c[j - 1] = t;
        }
    zone->StartTable(table.earliestFrom);
    for (int32_t i = 0; i < table.nearCount; i++)
        zone->AddChange(c[i].at, c[i].offset);
}

} // namespace

EMZoneBlock EMReadZoneBlock(const char* block, ZStringView tzid, int64_t local, int64_t* work,
                            ZTimeZone* zone) {
    zone->Clear();
    EMContentLineReader reader(block);
    const char* line;
    int32_t length;
    int32_t depth = 0; // components open inside the VTIMEZONE
    bool inPart = false, matched = false, readable = true;
    Part part;
    Table table;
    while (readable && reader.Next(&line, &length)) {
        ZStringView name, value;
        if (!EMSplitQuotedContentLine(line, length, &name, &value)) continue;
        if (EMSameWord(name, "BEGIN")) {
            depth++;
            inPart = depth == 1 && (EMSameWord(value, "STANDARD") || EMSameWord(value, "DAYLIGHT"));
            if (inPart) {
                part = Part();
                part.onsets.lo = local - kReach;
                part.onsets.hi = local + kReach;
            }
        } else if (EMSameWord(name, "END")) {
            if (depth == 0) break;
            if (depth == 1 && inPart) readable = EndPart(part, table, work);
            inPart = false;
            depth--;
        } else if (depth == 0 && EMIsProperty(name, "TZID")) {
            ZString id = EMUnescapeText(value.text, value.length);
            if (id.Length() != tzid.length || memcmp(id.CStr(), tzid.text, size_t(tzid.length)))
                return EMZoneBlock::kOtherZone;
            matched = true;
        } else if (inPart && depth == 1) {
            TakePartLine(part, name, value);
        }
    }
    if (!matched) return EMZoneBlock::kOtherZone;
    if (!readable || !table.any) return EMZoneBlock::kUnreadable;
    FillZone(table, zone);
    return EMZoneBlock::kRead;
}

} // namespace EMMime
