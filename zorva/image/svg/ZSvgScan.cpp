// Attribute, number and colour reading over the raw text.
#include "ZSvg.h"
#include "ZSvgText.h"

#include <cstring>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool SameIgnoringCase(const char* a, int32_t length, const char* b) {
    return ZSvgSameIgnoringCase(a, length, b);
}

struct Named {
    const char* name;
    uint8_t r, g, b;
};

// This renderer's own palette, not the CSS one.
const Named kNamedColours[] = {
    {"black", 0, 0, 0},       {"white", 255, 255, 255}, {"red", 239, 68, 68},
    {"green", 34, 197, 94},   {"blue", 59, 130, 246},   {"yellow", 250, 204, 21},
    {"orange", 249, 115, 22}, {"purple", 168, 85, 247}, {"cyan", 6, 182, 212},
    {"gray", 128, 128, 128},  {"grey", 128, 128, 128},  {"currentcolor", 51, 65, 85},
};

// Reads digits with an optional fraction at *p; true when any digit was read.
bool ReadDigits(const char** cursor, const char* end, float* value) {
    // Works on a copy, so a failed read leaves both the cursor and the value alone. ".5" and "5."
    // are numbers, "." is not.
    const char* p = *cursor;
    float v = 0;
    bool any = false;
    for (; p < end && IsDigit(*p); p++, any = true)
        v = v * 10 + float(*p - '0');
    if (p < end && *p == '.') {
        float scale = 0.1f;
        // Each digit weighs a tenth of the one before: "2.75" is 2 + 7 * 0.1 + 5 * 0.01.
        for (p++; p < end && IsDigit(*p); p++, any = true, scale *= 0.1f)
            v += float(*p - '0') * scale;
    }
    if (!any) return false;
    *cursor = p;
    *value = v;
    return true;
}

} // namespace

// The text a needs no terminating NUL. The lengths must agree first, so "rect" does not match
// "rectangle".
bool ZSvgSameIgnoringCase(const char* a, int32_t length, const char* b) {
    if (int32_t(strlen(b)) != length) return false;
    for (int32_t i = 0; i < length; i++)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// On failure neither the cursor nor the value changes, not even past separators or a sign; callers
// depend on this to keep defaults and to notice a lack of progress.
bool ZSvgReadNumber(const char** cursor, const char* end, float* value, bool skipUnits) {
    const char* p = *cursor;
    while (p < end && (IsSpace(*p) || *p == ','))
        p++;
    float sign = 1;
    // A sign also starts a new number, so "10-5" reads as 10 and then -5.
    if (p < end && (*p == '-' || *p == '+')) sign = *p++ == '-' ? -1.0f : 1.0f;
    if (!ReadDigits(&p, end, value)) return false;
    *value *= sign;
    // Units are skipped without conversion: "10px" and "10%" both read as 10. Path data must pass
    // false, because a letter there is the next command.
    while (skipUnits && p < end && ((Lower(*p) >= 'a' && Lower(*p) <= 'z') || *p == '%'))
        p++;
    *cursor = p;
    return true;
}

// A missing number counts as 0 and leaves the cursor in place, which ZSvgDrawPath uses to end its
// loop.
float ZSvgReadPathNumber(const char** cursor, const char* end) {
    float v = 0;
    return ZSvgReadNumber(cursor, end, &v, false) ? v : 0.0f;
}

int32_t ZHexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (Lower(c) >= 'a' && Lower(c) <= 'f') return Lower(c) - 'a' + 10;
    return -1;
}

// Finds the first attribute with this name. The value points into the tag text, without its quotes
// and without a NUL, so it is usable only with its length and while the text lives. If the closing
// quote is missing, it runs up to tagEnd.
bool ZSvgFindAttribute(const char* tag, const char* tagEnd, const char* name, const char** value,
                       int32_t* valueLength) {
    int32_t n = int32_t(strlen(name));
    for (const char* p = tag; p + n <= tagEnd; p++) {
        // The name must follow white space, and "=" must follow the name. So "x" does not match
        // inside "rx", nor "stroke" at the front of "stroke-width".
        if (p != tag && !IsSpace(p[-1])) continue;
        if (!SameIgnoringCase(p, n, name)) continue;
        const char* q = p + n;
        while (q < tagEnd && (*q == ' ' || *q == '\t'))
            q++;
        if (q >= tagEnd || *q++ != '=') continue;
        while (q < tagEnd && (*q == ' ' || *q == '\t'))
            q++;
        if (q >= tagEnd || (*q != '"' && *q != '\'')) continue;
        char quote = *q++;
        const char* v = q;
        while (q < tagEnd && *q != quote)
            q++;
        *value = v;
        *valueLength = int32_t(q - v);
        return true;
    }
    return false;
}

// The fallback stands in for a missing or empty attribute only; a value without a number, such as
// "auto", gives 0.
float ZSvgNumberAttribute(const char* tag, const char* tagEnd, const char* name, float fallback) {
    const char* v;
    int32_t length;
    if (!ZSvgFindAttribute(tag, tagEnd, name, &v, &length) || length == 0) return fallback;
    float value = 0;
    return ZSvgReadNumber(&v, v + length, &value, true) ? value : 0.0f;
}

// Blanks around the text are ignored. Anything not recognised, empty text included, gives the
// inherited colour.
ZSvgColor ZSvgParseColor(const char* text, int32_t length, ZSvgColor inherited) {
    if (!text) return inherited;
    while (length > 0 && (*text == ' ' || *text == '\t'))
        text++, length--;
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        length--;
    ZSvgColor c;
    if (SameIgnoringCase(text, length, "none")) {
        c.none = true;
        return c;
    }
    if (length > 0 && text[0] == '#') {
        int32_t d[6];
        int32_t hex = 0;
        // The length test comes before the read, which keeps the index inside the text; the first
        // character that is not a hex digit ends the run.
        while (hex < 6 && hex + 1 < length && (d[hex] = ZHexDigitValue(text[hex + 1])) >= 0)
            hex++;
        // A short digit is doubled by multiplying by 17: "#f80" gives 255, 136 and 0.
        if (length == 4 && hex >= 3)
            return ZSvgColor{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 255,
                             false};
        // Six digits are enough, so any that follow are ignored and alpha stays 255.
        if (hex == 6)
            return ZSvgColor{uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]),
                             uint8_t(d[4] * 16 + d[5]), 255, false};
        return inherited;
    }
    for (const Named& n : kNamedColours)
        if (SameIgnoringCase(text, length, n.name)) return ZSvgColor{n.r, n.g, n.b, 255, false};
    return inherited;
}
