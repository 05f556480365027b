// The local clock text of log lines, rebuilt at most once per second per
// thread.
#include "ZTime.h"

#include "ZSysLocalTime.h"

#include <cstring>

namespace {

struct ClockCache {
    int64_t second = -1;
    char text[9]; // "HH:MM:SS."
};
thread_local ClockCache tCache;

void TwoDigits(char* p, int32_t v) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
}

} // namespace

int32_t ZTime::FormatLogClock(char* buffer, int32_t size) {
    // Nine cached bytes, three millisecond digits and the terminator need 13 bytes; the returned
    // 12 leaves the terminator out.
    if (!buffer || size < 13) return 0;
    ZSysLocalNow now;
    ZSysLocalTimeNow(&now, tCache.second);
    ClockCache& c = tCache;
    // The cached text is rewritten only on a change of second; otherwise just the milliseconds
    // below are new, with 47 written as "047".
    if (now.changed) {
        TwoDigits(c.text, now.hour);
        c.text[2] = ':';
        TwoDigits(c.text + 3, now.minute);
        c.text[5] = ':';
        TwoDigits(c.text + 6, now.second);
        c.text[8] = '.';
        c.second = now.unixSecond;
    }
    memcpy(buffer, c.text, 9);
    buffer[9] = char('0' + now.millisecond / 100);
    buffer[10] = char('0' + now.millisecond / 10 % 10);
    buffer[11] = char('0' + now.millisecond % 10);
    buffer[12] = 0;
    return 12;
}
