/*
 * Converts between Unix seconds and the date text of mail headers. Writing shifts the time by
 * eight hours, splits it into days and seconds of the day, and prints the calendar date with a
 * fixed +0800. Reading moves a Reader forward over the text, field by field, so the order of its
 * calls is the grammar that is accepted. Fields that are not there read as 0, and the checks on
 * year, month and day come only after the whole text has been read. Both directions turn to
 * kEMFallbackTime for values they cannot use.
 */
#include <cstdint>
#include <cstring>

#include "EMMimeDate.h"
#include "ZAscii.h"
#include "ZTime.h"

namespace {

// Has to agree with the literal +0800 in the format string and with kDefaultZoneMinutes; otherwise
// a written date would not read back as the same moment.
constexpr int64_t kZoneSeconds = 8 * 3600;
constexpr int32_t kDefaultZoneMinutes = 8 * 60;
constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Lower-case twins of kMonths, in the same order, compared with lower-cased input.
constexpr const char* kMonthKeys[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

// Rounds down where plain division rounds towards zero: -1 by 86400 gives -1, not 0. That keeps
// the second of the day within 0 to 86399 for times before 1970 as well.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// A cursor over NUL-terminated text that it does not own. Its loops stop at the NUL, so a text
// that ends early gives zeros and defaults instead of reading on.
class Reader {
public:
    explicit Reader(const char* text) : m_p(text) {}
    void SkipBlanks() {
        while (*m_p == ' ' || *m_p == '\t')
            m_p++;
    }
    void SkipSeparators() {
        while (*m_p == ' ' || *m_p == '\t' || *m_p == '-')
            m_p++;
    }
    void SkipToSeparator() {
        while (*m_p && *m_p != ' ' && *m_p != '\t' && *m_p != '-')
            m_p++;
    }
    // A run of digits, saturating far above any valid field; 0 when none.
    int64_t Number() {
        int64_t value = 0;
        while (*m_p >= '0' && *m_p <= '9') {
            // Further digits are passed over but no longer counted, which keeps the value at nine
            // digits or fewer. The later sums in seconds therefore fit 64 bits, and the zone
            // minutes fit 32.
            if (value < 100000000) value = value * 10 + (*m_p - '0');
            m_p++;
        }
        return value;
    }
    bool Take(char c) {
        if (*m_p != c) return false;
        m_p++;
        return true;
    }
    // Compares three letters and does not move the cursor. SkipToSeparator then passes the whole
    // word, so November reads like Nov.
    int32_t Month() {
        // Tested from left to right, so nothing behind the closing NUL is read.
        if (!m_p[0] || !m_p[1] || !m_p[2]) return 0;
        char name[4] = {ZAscii::Lower(m_p[0]), ZAscii::Lower(m_p[1]), ZAscii::Lower(m_p[2]), 0};
        for (int32_t i = 0; i < 12; i++)
            if (strcmp(kMonthKeys[i], name) == 0) return i + 1;
        return 0;
    }
    // Minutes east of UTC.
    int32_t ZoneMinutes() {
        if ((*m_p == '+' || *m_p == '-') && m_p[1] >= '0' && m_p[1] <= '9') {
            bool west = *m_p == '-';
            m_p++;
            int64_t hhmm = Number();
            // Splits hhmm in decimal: +0530 is 530, thus 5 * 60 + 30 = 330 minutes.
            int32_t minutes = int32_t(hhmm / 100 * 60 + hhmm % 100);
            return west ? -minutes : minutes;
        }
        if (ZAscii::IsLetter(*m_p)) return NamedZoneMinutes();
        // Catches a zone that does not start with a letter, such as one given only in brackets,
        // "(GMT)".
        if (ContainsNoCase("utc") || ContainsNoCase("gmt")) return 0;
        return kDefaultZoneMinutes;
    }

private:
    // The zone names of RFC 5322 (and "UTC"); any other name, a military
    // letter among them, is +0000 as the RFC asks.
    int32_t NamedZoneMinutes() {
        static const struct {
            const char* name;
            int32_t minutes;
        } kZones[] = {{"ut", 0},        {"utc", 0},       {"gmt", 0},       {"z", 0},
                      {"est", -5 * 60}, {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60},
                      {"mst", -7 * 60}, {"mdt", -6 * 60}, {"pst", -8 * 60}, {"pdt", -7 * 60}};
        char name[5] = {};
        int32_t length = 0;
        // All letters are consumed but four are kept. The names in the table have at most three,
        // so a longer word keeps a fourth letter and cannot match by its beginning.
        for (; ZAscii::IsLetter(*m_p); m_p++)
            if (length < 4) name[length++] = ZAscii::Lower(*m_p);
        for (const auto& zone : kZones)
            if (strcmp(zone.name, name) == 0) return zone.minutes;
        return 0;
    }
    bool ContainsNoCase(const char* needle) const {
        return ZAscii::ContainsNoCase(m_p, ZString::StrLen(m_p), needle);
    }
    const char* m_p;
};

} // namespace

ZString EMMime::FormatRfc5322Date(int64_t unixSeconds) {
    if (unixSeconds <= 0) unixSeconds = ZTime::NowUnix();
    // Keeps the addition below from overflowing.
    if (unixSeconds > INT64_MAX - kZoneSeconds) unixSeconds = kEMFallbackTime;
    int64_t local = unixSeconds + kZoneSeconds;
    int64_t days = FloorDiv(local, 86400);
    int64_t second = local - days * 86400;
    int64_t year = 0;
    int32_t month = 0, day = 0;
    ZTime::CivilFromDays(days, &year, &month, &day);
    // Day 0, 1 January 1970, was a Thursday, index 4 in kDays. For 1794043800 days is 20764, and
    // 20768 % 7 = 6 gives Sat.
    int32_t weekday = int32_t((days + 4) % 7);
    ZString out;
    ZString::Format(out, "%s, %02d %s %04lld %02d:%02d:%02d +0800", kDays[weekday], day,
                    kMonths[month - 1], static_cast<long long>(year), int32_t(second / 3600),
                    int32_t(second / 60 % 60), int32_t(second % 60));
    return out;
}

int64_t EMMime::ParseRfc5322Date(const char* text) {
    if (!text || !*text) return kEMFallbackTime;
    // Whatever stands before the first comma is skipped unread, so a wrong weekday does no harm.
    const char* comma = strchr(text, ',');
    Reader in(comma ? comma + 1 : text);
    in.SkipBlanks();
    int64_t day = in.Number();
    in.SkipSeparators();
    int32_t month = in.Month();
    in.SkipToSeparator();
    in.SkipSeparators();
    int64_t year = in.Number();
    if (year >= 1 && year <= 99) year += 2000;
    in.SkipBlanks();
    int64_t hour = in.Number(), minute = 0, second = 0;
    if (in.Take(':')) {
        minute = in.Number();
        if (in.Take(':')) second = in.Number();
    }
    // Only blanks may be skipped here: SkipSeparators would also swallow the minus of a zone such
    // as -0500.
    in.SkipBlanks();
    int32_t zone = in.ZoneMinutes();
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return kEMFallbackTime;
    // The zone counts minutes east of UTC and is therefore subtracted: 17:30 at +0800 is 480
    // minutes less, 09:30 UTC.
    return ZTime::DaysFromCivil(year, month, int32_t(day)) * 86400 + hour * 3600 + minute * 60 +
           second - int64_t(zone) * 60;
}
