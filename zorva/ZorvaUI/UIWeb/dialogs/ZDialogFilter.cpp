/*
 * Turns filter text into a UTF-16 list and such a list back into entries. ZBuildDialogFilter cuts
 * the text at its NUL bytes and lets PutPart convert and terminate each part; ZReadDialogFilter
 * walks the list in pairs and gives the second of each to SplitPatterns.
 */
#include "ZDialogFilter.h"

#include "ZWideBuffer.h"

namespace {

constexpr char kDefaultFilter[] = "All Files\0*.*";

// One part at buffer[at]; returns the position after its terminator.
int32_t PutPart(const char* part, int32_t length, uint16_t* buffer, int32_t at, int32_t capacity) {
    // The units held back leave space for the end of the list after any part that is converted.
    int32_t room = capacity - at - 2;
    int32_t units = room > 0 ? ZUtf8RangeToWideBuffer(part, length, buffer + at, room) : 0;
    buffer[at + units] = 0;
    return at + units + 1;
}

void SplitPatterns(const ZString& text, ZDialogFilterEntry& entry) {
    const char* s = text.CStr();
    int32_t length = text.Length();
    // "*.eml; *.*" gives "*.eml" and "*"; patterns beyond the array's size are ignored.
    for (int32_t start = 0; start <= length && entry.patternCount < kZDialogMaxPatterns;) {
        int32_t end = start;
        while (end < length && s[end] != ';')
            ++end;
        ZString pattern = ZString::FromData(s + start, end - start);
        pattern.Trim();
        if (pattern.Compare("*.*") == 0) pattern = ZString::FromCString("*");
        if (pattern.Length() > 0) entry.patterns[entry.patternCount++] = pattern;
        start = end + 1;
    }
}

} // namespace

void ZBuildDialogFilter(const ZString& filter, uint16_t* buffer, int32_t capacity) {
    if (buffer == nullptr || capacity <= 0) return;
    buffer[0] = 0;
    if (capacity <= 7) return;
    const char* text = filter.CStr();
    int32_t length = filter.Length();
    if (length == 0) {
        text = kDefaultFilter;
        // sizeof counts past the NUL between the two parts, where a string length would stop at 9.
        length = int32_t(sizeof kDefaultFilter) - 1;
    }
    int32_t at = 0;
    // Two free units are enough for an empty part and the final terminator, so buffer[at] after
    // the loop stays in bounds.
    for (int32_t start = 0; start <= length && capacity - at >= 2;) {
        int32_t end = start;
        while (end < length && text[end] != 0)
            ++end;
        at = PutPart(text + start, end - start, buffer, at, capacity);
        start = end + 1;
    }
    buffer[at] = 0;
}

int32_t ZReadDialogFilter(const uint16_t* list, int32_t capacity, ZDialogFilterEntry* out,
                          int32_t max) {
    if (list == nullptr || out == nullptr) return 0;
    int32_t count = 0, at = 0;
    while (count < max && at < capacity && list[at] != 0) {
        int32_t nameAt = at;
        while (at < capacity && list[at] != 0)
            ++at;
        int32_t patternsAt = ++at;
        if (at >= capacity || list[at] == 0) break;
        while (at < capacity && list[at] != 0)
            ++at;
        // A patterns part without a terminator is not taken, since the conversion below reads up
        // to a 0 unit.
        if (at >= capacity) break;
        ++at;
        ZDialogFilterEntry& entry = out[count];
        // The slot may hold a dropped pair: count moves on only when patterns were found, so the
        // next pair reuses it.
        entry.patternCount = 0;
        entry.name = ZWideToUtf8String(list + nameAt);
        SplitPatterns(ZWideToUtf8String(list + patternsAt), entry);
        if (entry.patternCount > 0) ++count;
    }
    return count;
}
