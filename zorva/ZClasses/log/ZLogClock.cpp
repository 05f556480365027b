// The local clock text of log lines, rebuilt at most once per second per
// thread.
#include "ZTime.h"

#include "ZSysLocalTime.h"
#include "ZThreadLocals.h"

#include <cstring>

namespace {

void TwoDigits(char* p, int32_t v) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
}

} // namespace

int32_t ZTime::FormatLogClock(char* buffer, int32_t size) {
    if (!buffer || size < 13) return 0;
    // The cache key is the Unix second of the cached text.
    ZThreadLocals& tl = ZThreadLocals::Current();
    ZSysLocalNow now;
    ZSysLocalTimeNow(&now, tl.logClockKey);
    if (now.changed) {
        char* t = tl.logClockText;
        TwoDigits(t, now.hour);
        t[2] = ':';
        TwoDigits(t + 3, now.minute);
        t[5] = ':';
        TwoDigits(t + 6, now.second);
        t[8] = '.';
        tl.logClockKey = now.unixSecond;
    }
    memcpy(buffer, tl.logClockText, 9);
    buffer[9] = char('0' + now.millisecond / 100);
    buffer[10] = char('0' + now.millisecond / 10 % 10);
    buffer[11] = char('0' + now.millisecond % 10);
    buffer[12] = 0;
    return 12;
}
