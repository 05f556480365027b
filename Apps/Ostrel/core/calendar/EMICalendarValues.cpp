/*
 * Reads the small pieces of calendar lines: date-times, UTC offsets, parameters and names. The
 * readers work on views that need no closing NUL, check the length before touching fixed
 * positions, and return false for a malformed value or a missing parameter. Digits reads the
 * numbers for both dates and offsets, and EMSameWord gives EMParameter its case-blind match.
 */
#include "EMICalendarValues.h"

#include "ZAscii.h"
#include "ZTime.h"

#include <cstring>

namespace EMMime {

namespace {

// count digits at p, or -1.
int32_t Digits(const char* p, int32_t count) {
    int32_t v = 0;
    for (int32_t i = 0; i < count; i++) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

} // namespace

// The length picks the form: 8 is a date, 15 a date-time without 'Z', 16 one ending in 'Z'.
// "19700102T010000Z" gives 86400 + 3600 = 90000 with the last flag set. On false, *out is left as
// it was.
bool EMReadDateTime(ZStringView value, EMDateTime* out) {
    const char* p = value.text;
    int32_t n = value.length;
    if (n != 8 && n != 15 && n != 16) return false;
    int32_t year = Digits(p, 4), month = Digits(p + 4, 2), day = Digits(p + 6, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > ZTime::DaysInMonth(year, month))
        return false;
    int64_t seconds = ZTime::DaysFromCivil(year, month, day) * 86400;
    int32_t hour = 0, minute = 0, second = 0;
    if (n > 8) {
        if (p[8] != 'T' || (n == 16 && p[15] != 'Z')) return false;
        hour = Digits(p + 9, 2);
        minute = Digits(p + 11, 2);
        second = Digits(p + 13, 2);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
            return false;
    }
    *out = {seconds + hour * 3600 + minute * 60 + second, n == 8, n == 16};
    return true;
}

// "-0530" gives -(5 * 3600 + 30 * 60) = -19800; the sign covers the minutes too, so it is applied
// last.
bool EMReadUtcOffset(ZStringView value, int32_t* seconds) {
    const char* p = value.text;
    int32_t n = value.length;
    if ((n != 5 && n != 7) || (p[0] != '+' && p[0] != '-')) return false;
    int32_t hours = Digits(p + 1, 2), minutes = Digits(p + 3, 2);
    int32_t secs = n == 7 ? Digits(p + 5, 2) : 0;
    if (hours < 0 || minutes < 0 || minutes > 59 || secs < 0 || secs > 59 || hours > 23)
        return false;
    int32_t v = hours * 3600 + minutes * 60 + secs;
    *seconds = p[0] == '-' ? -v : v;
    return true;
}

bool EMParameter(ZStringView name, const char* parameter, ZStringView* value) {
    const char* p = name.text;
    const char* end = name.text + name.length;
    int32_t wanted = int32_t(strlen(parameter));
    while (p < end) {
        if (*p++ != ';') continue; // passes over the property name
        const char* key = p;
        while (p < end && *p != '=' && *p != ';')
            p++;
        // A bare word with no '=' leaves p on its ';', so the loop goes on with the next
        // parameter.
        if (p == end || *p != '=') continue;
        bool match = EMSameWord({key, int32_t(p - key)}, parameter) && wanted > 0;
        const char* v = ++p;
        if (p < end && *p == '"') {
            v = ++p;
            while (p < end && *p != '"')
                p++;
        } else {
            while (p < end && *p != ';')
                p++;
        }
        // The view points into name's own text, without the quotes, and the first match wins.
        if (match) {
            *value = {v, int32_t(p - v)};
            return true;
        }
        if (p < end && *p == '"') p++;
    }
    return false;
}

bool EMSameWord(ZStringView text, const char* word) {
    return ZAscii::EqualNoCase(text.text, text.length, word, int32_t(strlen(word)));
}

// The next character must be ';' or the end, so "DTSTART;VALUE=DATE" is DTSTART but "DTSTARTX" is
// not.
bool EMIsProperty(ZStringView name, const char* property) {
    int32_t n = int32_t(strlen(property));
    return name.length >= n && (name.length == n || name.text[n] == ';') &&
           ZAscii::StartsWithNoCase(name.text, name.length, property);
}

} // namespace EMMime
