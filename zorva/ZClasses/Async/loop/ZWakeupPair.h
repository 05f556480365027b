// ZWakeupPair: lets any thread interrupt a loop's poll. On this platform
// both ends are one non-blocking eventfd: a signal adds to its counter, a
// drain reads it back to zero. Send and receive results are ignored: a
// counter that cannot grow is already readable.
#pragma once

#include <cstdint>

struct ZWakeupPair {
    int32_t readSocket;
    int32_t writeSocket;

    // Null when the descriptor cannot be made or without memory.
    static ZWakeupPair* Create();
    // Closes and frees; null allowed.
    static void Destroy(ZWakeupPair* pair);
    // Callable from any thread; null allowed.
    static void Signal(ZWakeupPair* pair);
    static void Drain(ZWakeupPair* pair);
    // The descriptor to poll for reading; -1 for a null pair.
    static int32_t ReadSocket(const ZWakeupPair* pair);
};
