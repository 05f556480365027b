// ZResolver: the handle a coroutine resolves host names through. IP
// literals and names cached by the resolver service are answered at once;
// any other name parks the coroutine until the service's worker thread
// answers, the time-out passes or the coroutine's token is cancelled.
#pragma once

#include <cstdint>

#include "ZSocketAddress.h"

class ZEventLoop;
struct ZCoroutine;

// The caller's side of one lookup, on its coroutine stack.
struct ZResolveResult {
    ZCoroutine* coroutine;
    ZSocketAddress* output;
    int32_t capacity;
    int32_t delivered;
    uint8_t success;
    uint8_t completed;
};

class ZResolver {
public:
    static constexpr int32_t kMaxAddresses = 16;
    static constexpr int32_t kMaxHostLength = 255;

    explicit ZResolver(ZEventLoop* loop) : m_loop(loop) {}
    // Nothing is pending on a handle once Resolve has returned.
    void Release() { m_loop = nullptr; }

    // Addresses written to out (at most capacity, family filter 4, 6 or 0
    // for any), 0 on any failure: outside a coroutine, bad arguments, a
    // cancelled coroutine, a host longer than kMaxHostLength bytes, no
    // answer, or the time-out (ms, 0 for none) passed first. Only inside a
    // coroutine on the handle's loop. Ports of the answers are 0.
    int32_t Resolve(const char* host, ZSocketAddress* out, int32_t capacity, int32_t family,
                    uint32_t timeoutMs);

private:
    ZEventLoop* m_loop;
};
