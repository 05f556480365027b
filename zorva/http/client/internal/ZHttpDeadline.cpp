/*
 * Converts between the client's signed millisecond time-outs and the deadline's unsigned ones,
 * clamping values that would not fit.
 */
#include "ZHttpDeadline.h"

ZNetDeadline ZHttpDeadline(int32_t timeoutMs) {
    return ZNetDeadline::In(uint32_t(timeoutMs > 0 ? timeoutMs : 0));
}

bool ZHttpTimeLeft(const ZNetDeadline& deadline, int32_t* timeoutMs) {
    uint32_t left = 0;
    bool ok = deadline.NextWait(&left);
    *timeoutMs = int32_t(left < 0x7fffffffu ? left : 0x7fffffffu);
    return ok;
}
