// Changes in place: replace, trim, case. Each first makes the block unique.
#include <cstring>

#include "ZAscii.h"
#include "ZString.h"

namespace {

bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// Non-overlapping occurrences in every NUL-separated segment of the text.
int64_t CountOccurrences(const char* text, int32_t length, const char* find, size_t findLength) {
    // The find text must not be empty, or p would stop advancing; Replace returns before that.
    // "aa" in "aaaa" counts 2, as each hit is stepped over whole.
    int64_t count = 0;
    for (int32_t s = 0; s < length; s += int32_t(strlen(text + s)) + 1)
        for (const char* p = text + s; (p = strstr(p, find)) != nullptr; p += findLength)
            count++;
    return count;
}

// Copies text to out with every occurrence replaced. out may equal text
// when the replacement is not longer than the find text.
void ReplaceInto(char* out, const char* text, int32_t length, const char* find, size_t findLength,
                 const char* replacement, size_t replacementLength) {
    // In place, w never passes r while the replacement is no longer than the find text, so bytes
    // not yet read stay intact. The ranges may still overlap, hence memmove.
    char* w = out;
    const char* r = text;
    const char* end = text + length;
    while (r < end) {
        const char* hit = strstr(r, find);
        if (!hit) {
            size_t rest = strlen(r) + 1; // through the segment's NUL
            // The last segment's NUL is the terminator at end, which the caller writes itself. For
            // "ab", NUL, "cd" (length 5) the first step copies 3 bytes, the second 2 instead of 3.
            if (r + rest > end) rest = size_t(end - r);
            memmove(w, r, rest);
            w += rest;
            r += rest;
            continue;
        }
        memmove(w, r, size_t(hit - r));
        w += hit - r;
        memmove(w, replacement, replacementLength);
        w += replacementLength;
        r = hit + findLength;
    }
}

} // namespace

int32_t ZString::Replace(const char* find, const char* replacement) {
    if (!find) return 0;
    if (!replacement) replacement = "";
    // Texts from the own block must survive the rewrite.
    ZString findCopy, replacementCopy;
    if (InsideOwnBlock(find)) {
        findCopy = FromCString(find);
        // A failed copy shows as a shorter, empty string.
        if (findCopy.Length() != StrLen(find)) return -1;
        find = findCopy.CStr();
    }
    if (InsideOwnBlock(replacement)) {
        replacementCopy = FromCString(replacement);
        if (replacementCopy.Length() != StrLen(replacement)) return -1;
        replacement = replacementCopy.CStr();
    }
    size_t findLength = strlen(find), replacementLength = strlen(replacement);
    if (findLength == 0) return 0;
    int32_t length = Length();
    int64_t count = CountOccurrences(m_text, length, find, findLength);
    if (count == 0) return 0;
    // Worked out in 64 bits before the limit is tested: "a-b-c" with "-" replaced by "::" gives 5
    // + 2 * (2 - 1) = 7.
    int64_t newLength = length + count * (int64_t(replacementLength) - int64_t(findLength));
    if (newLength > ZStringMaxLength) return -1;
    // A longer replacement would overrun text not yet read, so it is built in a new block. The old
    // one stays the source until Take releases it, and a failed allocation leaves the string
    // unchanged.
    if (replacementLength > findLength) {
        ZStringHeader* fresh = ZStringBlockAlloc(int32_t(newLength), 1, ZStringMaxLength);
        if (!fresh) return -1;
        char* out = static_cast<char*>(ZStringTextOf(fresh));
        ReplaceInto(out, m_text, length, find, findLength, replacement, replacementLength);
        fresh->length = int32_t(newLength);
        out[newLength] = 0;
        Take(fresh);
        return int32_t(count);
    }
    // MakeUnique may move the text to a new block, so m_text and Header() are read afresh after
    // it.
    if (!MakeUnique()) return -1;
    ReplaceInto(m_text, m_text, length, find, findLength, replacement, replacementLength);
    Header()->length = int32_t(newLength);
    m_text[newLength] = 0;
    return int32_t(count);
}

int32_t ZString::ReplaceChar(char from, char to) {
    int32_t length = Length();
    if (from == to || length == 0) return 0;
    // Looked up first, so a shared block is not copied when there is nothing to change.
    if (!memchr(m_text, from, size_t(length))) return 0;
    if (!MakeUnique()) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < length; i++) {
        if (m_text[i] == from) {
            m_text[i] = to;
            count++;
        }
    }
    return count;
}

void ZString::TrimLeft() {
    int32_t length = Length(), skip = 0;
    while (skip < length && IsSpace(static_cast<unsigned char>(m_text[skip])))
        skip++;
    if (skip == 0 || !MakeUnique()) return;
    // The extra byte carries the terminator along: for two blanks before "hi", 4 - 2 + 1 = 3 bytes
    // move.
    memmove(m_text, m_text + skip, size_t(length - skip) + 1);
    Header()->length = length - skip;
}

void ZString::TrimRight() {
    // Over the whole length: a NUL byte is not white space and stops the run,
    // so text after an embedded NUL is never cut.
    int32_t length = Length(), end = length;
    while (end > 0 && IsSpace(static_cast<unsigned char>(m_text[end - 1])))
        end--;
    if (end == length || !MakeUnique()) return;
    Header()->length = end;
    m_text[end] = 0;
}

void ZString::Trim() {
    TrimLeft();
    TrimRight();
}

void ZString::MakeLower() {
    if (IsEmpty() || !MakeUnique()) return;
    // Stops at the first NUL, so text behind an embedded one keeps its case, unlike in
    // ReplaceChar, which walks the whole length.
    for (char* p = m_text; *p; p++)
        *p = ZAscii::Lower(*p);
}

void ZString::MakeUpper() {
    if (IsEmpty() || !MakeUnique()) return;
    for (char* p = m_text; *p; p++)
        *p = ZAscii::Upper(*p);
}
