// A whole-request deadline for the running coroutine: when it passes, every
// network wait of the coroutine is cancelled, so connect, handshake, head
// and body together end within the time-out.
#pragma once

#include "ZCancelScope.h"

#include <cstdint>

class ZEventLoop;
struct ZCancelToken;

class ZUpdateDeadline {
public:
    // Inside the coroutine, on its loop.
    ZUpdateDeadline(ZEventLoop* loop, int32_t timeoutMs);
    ~ZUpdateDeadline();
    ZUpdateDeadline(const ZUpdateDeadline&) = delete;
    ZUpdateDeadline& operator=(const ZUpdateDeadline&) = delete;

    bool Passed() const { return m_passed; }

private:
    static ZCancelToken* NewToken();
    static void OnTimer(void* self);

    ZEventLoop* m_loop;
    ZCancelToken* m_token;
    ZCancelScope m_scope;
    uint64_t m_timer = 0;
    bool m_passed = false;
};
