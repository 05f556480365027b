// Keeps a transfer under a byte rate: after n bytes since the start, the
// coroutine sleeps until n * 1000 / rate ms have passed (at most 60 s per
// call). A rate of 0 does nothing.
#pragma once

#include <cstdint>

class ZHttpClient;
class ZEventLoop;

// Suspends the calling coroutine for ms on the loop (a loop timer).
void ZHttpSleepMs(ZEventLoop* loop, uint32_t ms);

class ZHttpThrottle {
public:
    ZHttpThrottle(ZHttpClient* client, int64_t rate);
    void After(int64_t bytes);

private:
    ZHttpClient* m_client;
    int64_t m_rate;
    int64_t m_startMs;
    int64_t m_bytes = 0;
};
