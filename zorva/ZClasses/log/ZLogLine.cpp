// The fixed layout of a log line.
#include "ZLog.h"

#include "ZSysMisc.h"
#include "ZTime.h"

#include <cstring>

namespace {

struct Line {
    char* p;
    int32_t room; // bytes that may still be written before the NUL
    int32_t used;
    bool cut;
};

// Copies as much of s as still fits and marks the line cut when bytes are dropped, so used never
// passes room. With room 9 and used 7, a 5-byte piece writes 2 bytes and sets cut.
void Put(Line* l, const char* s, size_t n) {
    size_t take = n;
    if (take > size_t(l->room - l->used)) {
        take = size_t(l->room - l->used);
        l->cut = true;
    }
    memcpy(l->p + l->used, s, take);
    l->used += int32_t(take);
}

void PutText(Line* l, const char* s) {
    Put(l, s, strlen(s));
}

void PutInt(Line* l, int64_t v) {
    char digits[24];
    int n = 0;
    // Negating as unsigned keeps the smallest int64_t defined: its magnitude 2^63 has no signed
    // form.
    uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    do {
        digits[sizeof digits - 1 - n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) digits[sizeof digits - 1 - n++] = '-';
    Put(l, digits + sizeof digits - n, size_t(n));
}

// Text after the last slash of either kind: "src/log\a.cpp" gives "a.cpp". A path that ends in a
// slash gives "".
const char* BaseName(const char* file) {
    if (!file) return "";
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

} // namespace

char ZLog::LevelLetter(int32_t level) {
    static const char kLetters[] = "TDIWEF";
    return level >= 0 && level <= 5 ? kLetters[level] : '?';
}

int32_t ZLog::FormatLine(char* buffer, int32_t size, int32_t level, const char* tag,
                         const char* file, int32_t line, const char* message) {
    if (!buffer || size < 1) return 0;
    // One byte is held back for the NUL, so size 1 yields an empty string and a return of 0.
    Line l{buffer, size - 1, 0, false};
    char clock[13];
    int32_t clockLen = ZTime::FormatLogClock(clock, sizeof clock);
    Put(&l, "[", 1);
    Put(&l, clock, size_t(clockLen));
    Put(&l, "][T:", 4);
    PutInt(&l, ZSysThreadId());
    char letter[3] = {']', '[', LevelLetter(level)};
    Put(&l, letter, 3);
    if (tag && *tag) {
        Put(&l, "][", 2);
        PutText(&l, tag);
    }
    Put(&l, "] ", 2);
    PutText(&l, message ? message : "");
    Put(&l, " (", 2);
    PutText(&l, BaseName(file));
    Put(&l, ":", 1);
    PutInt(&l, line);
    Put(&l, ")\n", 2);
    // A cut line still ends with a newline.
    if (l.cut && l.used > 0) buffer[l.used - 1] = '\n';
    buffer[l.used] = 0;
    return l.used;
}
