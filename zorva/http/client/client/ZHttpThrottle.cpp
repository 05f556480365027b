/*
 * Compares all bytes counted so far with the time since construction and sleeps off the lead, so a
 * transfer that fell behind catches up without waiting.
 */
#include "ZHttpThrottle.h"

#include "ZAsyncSleep.h"
#include "ZHttpClient.h"

void ZHttpSleepMs(ZEventLoop* loop, uint32_t ms) {
    ZAsyncSleep(loop, ms);
}

ZHttpThrottle::ZHttpThrottle(ZHttpClient* client, int64_t rate)
    : m_client(client), m_rate(rate), m_startMs(rate > 0 ? client->NowMs() : 0) {}

void ZHttpThrottle::After(int64_t bytes) {
    if (m_rate <= 0) return;
    m_bytes += bytes;
    // At 1000 bytes a second, 1500 bytes are due after 1500 ms; if 400 ms have passed, the wait is
    // 1100 ms.
    int64_t expected = m_bytes * 1000 / m_rate;
    int64_t passed = m_client->NowMs() - m_startMs;
    if (passed >= expected) return;
    int64_t wait = expected - passed;
    ZHttpSleepMs(m_client->Loop(), uint32_t(wait > 60000 ? 60000 : wait));
}
