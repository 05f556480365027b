// The cookie-date algorithm of RFC 6265 section 5.1.1.
#include "ZCookieJar.h"

#include "ZAscii.h"
#include "ZTime.h"

namespace {

// A colon (0x3A) lies between the ranges and so is no delimiter, which keeps "08:49:37" together
// as one token.
bool IsDelimiter(uint8_t c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

using ZAscii::IsDigit;

// 1 to maxDigits digits at *at, then the end of the token or a non-digit.
bool Digits(const char* t, int32_t n, int32_t* at, int32_t minDigits, int32_t maxDigits,
            int32_t* value) {
    int32_t i = *at, v = 0;
    while (i < n && IsDigit(t[i]) && i - *at < maxDigits)
        v = v * 10 + (t[i++] - '0');
    // A digit left over after maxDigits fails the match, so "1994" is refused as a day of at most
    // two digits and remains free for the year.
    if (i - *at < minDigits || (i < n && IsDigit(t[i]))) return false;
    *at = i;
    *value = v;
    return true;
}

bool ParseTime(const char* t, int32_t n, int32_t hms[3]) {
    int32_t at = 0;
    for (int k = 0; k < 3; k++) {
        if (k > 0 && (at >= n || t[at++] != ':')) return false;
        int32_t i = at, v = 0;
        while (i < n && IsDigit(t[i]) && i - at < 2)
            v = v * 10 + (t[i++] - '0');
        if (i == at) return false;
        at = i;
        hms[k] = v;
    }
    // Trailing text is allowed unless it starts with a digit: "08:49:37Z" passes, "08:49:370" does
    // not.
    return at == n || !IsDigit(t[at]);
}

int32_t ParseMonth(const char* t, int32_t n) {
    static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    if (n < 3) return 0;
    char m[3];
    // Only three letters count, so "November" gives 11 like "Nov".
    for (int i = 0; i < 3; i++)
        m[i] = ZAscii::Lower(t[i]);
    for (int k = 0; k < 12; k++)
        if (m[0] == kMonths[3 * k] && m[1] == kMonths[3 * k + 1] && m[2] == kMonths[3 * k + 2])
            return k + 1;
    return 0;
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

struct Found {
    bool time = false, day = false, month = false, year = false;
    int32_t hms[3] = {}, dayOfMonth = 0, monthNumber = 0, yearNumber = 0;
};

// Gives the token to the first field still empty that accepts it, in the order time, day, month,
// year. In "06 Nov 94", 06 fills the day, so 94 can only become the year; tokens that fit nothing,
// such as "GMT", are ignored.
void Classify(const char* t, int32_t n, Found& f) {
    int32_t at = 0;
    if (!f.time && ParseTime(t, n, f.hms)) {
        f.time = true;
    } else if (!f.day && Digits(t, n, &at, 1, 2, &f.dayOfMonth)) {
        f.day = true;
    } else if (!f.month && (f.monthNumber = ParseMonth(t, n)) != 0) {
        f.month = true;
    } else if (!f.year && (at = 0, Digits(t, n, &at, 2, 4, &f.yearNumber))) {
        f.year = true;
    }
}

} // namespace

bool ZCookieJar::ParseCookieDate(const char* text, int32_t length, int64_t* out) {
    if (!text || length <= 0 || !out) return false;
    Found f;
    for (int32_t i = 0; i < length;) {
        while (i < length && IsDelimiter(uint8_t(text[i])))
            i++;
        int32_t start = i;
        while (i < length && !IsDelimiter(uint8_t(text[i])))
            i++;
        if (i > start) Classify(text + start, i - start, f);
    }
    if (!f.time || !f.day || !f.month || !f.year) return false;
    int64_t year = f.yearNumber;
    // Two-digit years: 94 becomes 1994 and 30 becomes 2030.
    if (year >= 70 && year <= 99) year += 1900;
    if (year >= 0 && year <= 69) year += 2000;
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets its 29th day from the widened year, so this must follow the century step.
    int32_t monthDays = kDays[f.monthNumber - 1] + (f.monthNumber == 2 && IsLeap(year) ? 1 : 0);
    if (f.dayOfMonth < 1 || f.dayOfMonth > monthDays || year < 1601 || f.hms[0] > 23 ||
        f.hms[1] > 59 || f.hms[2] > 59)
        return false;
    // For 6 Nov 1994 08:49:37 this gives 9075 days, and 9075 * 86400 + 31777 = 784111777.
    int64_t days = ZTime::DaysFromCivil(year, f.monthNumber, f.dayOfMonth);
    *out = days * 86400 + f.hms[0] * 3600 + f.hms[1] * 60 + f.hms[2];
    return true;
}
