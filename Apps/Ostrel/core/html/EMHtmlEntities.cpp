/*
 * Reads one character reference at a given '&' and decodes whole attribute values with it. Read
 * picks the numeric or the named way by the byte after '&' and fills an EMHtmlRef with the
 * replacement and the index to go on from. Decode appends that replacement to a string, and
 * DecodeAttribute calls it at each '&' it meets, copying the bytes between as they stand.
 */
#include "EMHtmlEntities.h"

#include <cstring>

#include "EMWindows1252.h"
#include "ZAscii.h"
#include "ZUtf.h"

namespace {

constexpr int32_t kLongestName = 32;
// One past the last code point: ReadNumber stops growing here and SetCodePoint writes it as
// U+FFFD.
constexpr uint32_t kTooLarge = 0x110000;
constexpr uint32_t kReplacement = 0xFFFD;

bool IsAlnum(char c) {
    return ZAscii::IsLetter(c) || ZAscii::IsDigit(c);
}

// The entry named exactly name[0, length), or null.
const EMHtmlEntity* Lookup(const char* name, int32_t length) {
    // Halving needs kEMHtmlEntities sorted by name in strncmp's byte order.
    int32_t low = 0, high = kEMHtmlEntityCount;
    while (low < high) {
        int32_t mid = (low + high) / 2;
        const char* candidate = kEMHtmlEntities[mid].name;
        int c = strncmp(candidate, name, size_t(length));
        // A candidate that only starts with the name sorts after it: looking for "amp", meeting
        // "amp;" sends the search to the lower half.
        if (c == 0 && candidate[length] != '\0') c = 1;
        if (c == 0) return &kEMHtmlEntities[mid];
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

// Controls other than white space, and noncharacters: nothing in text.
bool DroppedInText(uint32_t cp) {
    if ((cp >= 0x01 && cp <= 0x08) || cp == 0x0B || (cp >= 0x0E && cp <= 0x1F) || cp == 0x7F)
        return true;
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

void SetCodePoint(uint32_t cp, EMHtmlRefPlace place, EMHtmlRef* ref) {
    if (cp >= 0x80 && cp <= 0x9F) {
        cp = EMWindows1252High(uint8_t(cp));
    } else if (cp == 0 || cp >= kTooLarge || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
    } else if (place == EMHtmlRefPlace::kText && DroppedInText(cp)) {
        // No bytes to write, yet ReadNumeric still sets the end and succeeds, so the reference
        // counts as read.
        ref->length = 0;
        return;
    }
    ref->length = ZUtf::EncodeCodePoint(cp, ref->bytes);
}

bool ReadNumeric(const char* text, int32_t length, int32_t at, EMHtmlRefPlace place,
                 EMHtmlRef* ref) {
    uint32_t value = 0;
    int32_t end = EMHtmlEntities::ReadNumber(text, length, at, &value);
    if (end < 0) return false;
    SetCodePoint(value, place, ref);
    ref->end = end;
    return true;
}

void SetNamed(const EMHtmlEntity& e, int32_t end, EMHtmlRef* ref) {
    ref->named = e.value;
    ref->length = int32_t(strlen(e.value));
    ref->end = end;
}

bool ReadNamed(const char* text, int32_t length, int32_t at, EMHtmlRefPlace place, EMHtmlRef* ref) {
    const char* name = text + at + 1;
    int32_t run = 0;
    while (at + 1 + run < length && run < kLongestName && IsAlnum(name[run]))
        run++;
    if (run == 0) return false;
    if (at + 1 + run < length && name[run] == ';') {
        if (const EMHtmlEntity* e = Lookup(name, run + 1)) {
            SetNamed(*e, at + run + 2, ref);
            return true;
        }
    }
    // The longest legacy name the run starts with.
    for (int32_t n = run; n > 1; n--) {
        const EMHtmlEntity* e = Lookup(name, n);
        if (!e) continue;
        // In attributes "&copy=1" stays as written: the name must end there.
        int32_t after = at + 1 + n;
        // No shorter name needs a try: a letter or digit of the run would follow it, so it would
        // fail here too.
        if (place == EMHtmlRefPlace::kAttribute && after < length &&
            (IsAlnum(text[after]) || text[after] == '='))
            return false;
        SetNamed(*e, after, ref);
        return true;
    }
    return false;
}

} // namespace

namespace EMHtmlEntities {

bool Read(const char* text, int32_t length, int32_t at, EMHtmlRefPlace place, EMHtmlRef* ref) {
    *ref = EMHtmlRef();
    if (at + 1 >= length || text[at] != '&') return false;
    if (text[at + 1] == '#') return ReadNumeric(text, length, at, place, ref);
    return ReadNamed(text, length, at, place, ref);
}

// Expects "&#" at `at`. For "&#x41;" at 0 the digits start at 3, the value becomes 4 * 16 + 1 = 65
// and 6 is returned, past the ';', which may be absent. No digits give -1.
int32_t ReadNumber(const char* text, int32_t length, int32_t at, uint32_t* value) {
    int32_t p = at + 2;
    bool hex = p < length && (text[p] | 0x20) == 'x';
    if (hex) p++;
    *value = 0;
    int32_t digits = 0;
    for (; p < length; p++, digits++) {
        int32_t d = hex ? ZAscii::HexValue(text[p]) : ZAscii::IsDigit(text[p]) ? text[p] - '0' : -1;
        if (d < 0) break;
        *value = *value * (hex ? 16 : 10) + uint32_t(d);
        if (*value > kTooLarge) *value = kTooLarge; // saturates: any number of digits
    }
    if (digits == 0) return -1;
    if (p < length && text[p] == ';') p++;
    return p;
}

int32_t Decode(const char* text, int32_t length, int32_t at, ZString& out) {
    EMHtmlRef ref;
    if (!Read(text, length, at, EMHtmlRefPlace::kAttribute, &ref)) return -1;
    out.AppendRaw(ref.length, ref.Text());
    return ref.end;
}

ZString DecodeAttribute(const char* text, int32_t length) {
    ZString out;
    if (!text || length <= 0) return out;
    out.Reserve(length);
    int32_t run = 0;
    for (int32_t i = 0; i < length;) {
        if (text[i] != '&') {
            i++;
            continue;
        }
        out.AppendRaw(i - run, text + run);
        int32_t next = Decode(text, length, i, out);
        // Not a reference: the '&' is kept and the scan resumes at the next byte.
        if (next < 0) {
            out.AppendChar('&');
            next = i + 1;
        }
        // Going on past the whole reference keeps its result from being decoded again: "&amp;lt;"
        // becomes "&lt;".
        i = run = next;
    }
    out.AppendRaw(length - run, text + run);
    return out;
}

} // namespace EMHtmlEntities
