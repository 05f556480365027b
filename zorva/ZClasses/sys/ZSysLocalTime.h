// The local wall clock of the platform layer.
#pragma once

#include <cstdint>

struct ZSysLocalNow {
    int64_t unixSecond;
    int32_t millisecond;
    bool changed;                 // the second differs from the one passed in
    int32_t hour, minute, second; // filled only when changed
};

// Reads the wall clock; converts to local hours only when the whole second
// differs from knownSecond, since that conversion is the costly part.
void ZSysLocalTimeNow(ZSysLocalNow* out, int64_t knownSecond);
