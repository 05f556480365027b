/*
 * Reads a certificate's validity period and compares it with a given moment. GetValidity copies
 * both times as raw text, NormalizeTime turns either encoding into 14 digits, YYYYMMDDHHMMSS, and
 * IsValidAt compares these digit strings. TimeFromUnix produces the same form from Unix seconds,
 * so its output can serve as `now`. None of these texts has a terminating zero, so lengths must be
 * carried along.
 */
#include "ZDer.h"
#include "ZTime.h"
#include "ZX509.h"
#include "ZX509Walk.h"

#include <cstring>

namespace ZX509 {

// Moves the cursor past the time it reads, so a second call gets the next one. Text longer than
// `capacity` fails instead of being cut.
static bool CopyTime(const uint8_t** cursor, const uint8_t* end, char* out, int32_t capacity,
                     int32_t* outLength, bool* generalized) {
    uint8_t tag;
    const uint8_t* c;
    int32_t n;
    if (!ZDer::Next(cursor, end, &tag, &c, &n)) return false;
    if (tag != ZDer::kUtcTime && tag != ZDer::kGeneralizedTime) return false;
    if (n > capacity) return false;
    memcpy(out, c, n);
    *outLength = n;
    if (generalized) *generalized = tag == ZDer::kGeneralizedTime;
    return true;
}

bool GetValidity(const uint8_t* cert, int32_t length, char* notBefore, int32_t notBeforeCapacity,
                 int32_t* notBeforeLength, char* notAfter, int32_t notAfterCapacity,
                 int32_t* notAfterLength, bool* notBeforeGeneralized, bool* notAfterGeneralized) {
    // The two generalized flags are optional and may be null; the other outputs are required.
    if (!notBefore || !notBeforeLength || !notAfter || !notAfterLength) return false;
    const uint8_t* field;
    int32_t fieldLength;
    uint8_t tag;
    if (!GetTbsField(cert, length, 3, &field, &fieldLength, &tag)) return false;
    const uint8_t* content;
    int32_t n;
    if (!ZX509Walk::Whole(field, fieldLength, ZDer::kSequence, &content, &n)) return false;
    const uint8_t* cursor = content;
    const uint8_t* end = content + n;
    if (!CopyTime(&cursor, end, notBefore, notBeforeCapacity, notBeforeLength,
                  notBeforeGeneralized)) {
        return false;
    }
    if (!CopyTime(&cursor, end, notAfter, notAfterCapacity, notAfterLength, notAfterGeneralized)) {
        return false;
    }
    // Content after the second time makes the result false, although the outputs are already
    // filled by then. Callers must use them only on true.
    return cursor == end;
}

static bool AllDigits(const char* text, int32_t length) {
    for (int32_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

bool NormalizeTime(const char* text, int32_t length, bool generalized, char out[14]) {
    if (!text || !out || length <= 0) return false;
    // The trailing Z is optional. A lone "Z" shrinks to length 0 and fails the length tests below.
    if (text[length - 1] == 'Z') length--;
    if (generalized) {
        if (length != 14 || !AllDigits(text, 14)) return false;
        memcpy(out, text, 14);
        return true;
    }
    if (length != 12 || !AllDigits(text, 12)) return false;
    // Two-digit years 00 to 49 belong to 20xx and 50 to 99 to 19xx: 491231235959 becomes
    // 20491231235959, and 500101000000 becomes 19500101000000.
    bool before50 = (text[0] - '0') * 10 + (text[1] - '0') < 50;
    out[0] = before50 ? '2' : '1';
    out[1] = before50 ? '0' : '9';
    memcpy(out + 2, text, 12);
    return true;
}

// `now` must point to at least 14 readable bytes in the normalized form; its digits are not
// checked here.
bool IsValidAt(const uint8_t* cert, int32_t length, const char* now) {
    if (!now) return false;
    char before[24], after[24], nb[14], na[14];
    int32_t beforeLength, afterLength;
    bool beforeGeneralized, afterGeneralized;
    if (!GetValidity(cert, length, before, 24, &beforeLength, after, 24, &afterLength,
                     &beforeGeneralized, &afterGeneralized)) {
        return false;
    }
    if (!NormalizeTime(before, beforeLength, beforeGeneralized, nb)) return false;
    if (!NormalizeTime(after, afterLength, afterGeneralized, na)) return false;
    // Fixed-width digits with the year first sort by bytes just as they do by time. Both limits
    // are inclusive, so the exact second of notAfter is still valid.
    return memcmp(nb, now, 14) <= 0 && memcmp(now, na, 14) <= 0;
}

bool TimeFromUnix(int64_t seconds, char out[14]) {
    // The limits are the first second of year 0 and the last of year 9999, which keeps the year
    // within four digits.
    if (!out || seconds < -62167219200LL || seconds > 253402300799LL) return false;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrowed day: -1 gives day 0 and
    // rest -1, corrected to day -1 and 86399, or 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    int64_t year = 0;
    int32_t month = 0, day = 0;
    ZTime::CivilFromDays(days, &year, &month, &day);
    // The year is split into two halves so that every field is below 100 and fills exactly two
    // digits.
    int64_t fields[] = {year / 100, year % 100, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    for (int32_t i = 0; i < 7; i++) {
        out[2 * i] = static_cast<char>('0' + fields[i] / 10);
        out[2 * i + 1] = static_cast<char>('0' + fields[i] % 10);
    }
    return true;
}

} // namespace ZX509
